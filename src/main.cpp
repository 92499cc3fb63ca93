// Process entry: everything happens inside the host (src/host/).
int main() { return 0; }
