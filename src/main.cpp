// Process entry: everything happens inside the host (src/host/).
#include "host/glfwgame.h"

int main(int argCount, char** args) {
  BBVelmorGame::Main(argCount, const_cast<const char**>(args));
  return 0;
}
