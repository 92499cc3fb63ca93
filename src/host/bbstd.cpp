/*
 * Converts between the game's 16-bit text and UTF-8 or numbers, prints the program's own lines,
 * ends the process on fatal errors, and adjusts worker threads and the heap. The conversions share
 * no state; the number formatters produce ASCII and pass it through bbStr. bbError prints through
 * bbPrint, whose flush matters: the stack trace goes straight to the file descriptor, and without
 * the flush it could appear above the message. In the browser the platform calls become a console
 * log or do nothing.
 */
#include "host/bbstd.h"

#include <unistd.h>
#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <execinfo.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>

bbString bbStr(const std::string& in) {
  bbString out;
  out.reserve(in.size());
  size_t i = 0;
  const size_t n = in.size();
  bool ok = true;
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    if (c < 0x80) {
      out.push_back(c);
      i += 1;
    } else if (c >= 0xC0 && c <= 0xDF && i + 1 < n && (in[i + 1] & 0xC0) == 0x80) {
      // Five bits of the lead byte and six of the next: C3 A9 gives (3 << 6) | 0x29 = 0xE9.
      out.push_back(static_cast<char16_t>(((c & 0x1F) << 6) | (in[i + 1] & 0x3F)));
      i += 2;
    } else if (c >= 0xE0 && c <= 0xEF && i + 2 < n && (in[i + 1] & 0xC0) == 0x80 &&
               (in[i + 2] & 0xC0) == 0x80) {
      out.push_back(static_cast<char16_t>(((c & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) |
                                          (in[i + 2] & 0x3F)));
      i += 3;
    } else {
      ok = false;
      break;
    }
  }
  if (!ok) {
    // One bad sequence discards everything decoded so far, so a text is never half decoded: the
    // bytes C3 A9 FF become the three units C3, A9, FF, not E9 and FF.
    out.clear();
    for (unsigned char c : in) out.push_back(c);
  }
  return out;
}

bbString bbStr(const char* utf8) { return bbStr(std::string(utf8 ? utf8 : "")); }

std::string bbToUtf8(const bbString& s) {
  std::string out;
  out.reserve(s.size());
  for (char16_t u : s) {
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

bbString bbIntToStr(int v) { return bbStr(std::to_string(v)); }

bbString bbFloatToStr(float v) {
  if (std::isnan(v)) return bbStr("nan");
  if (std::isinf(v)) return bbStr(v < 0 ? "-inf" : "inf");
  char buf[64];
  // Shortest form that reads back as the same float, always with a decimal point.
  for (int prec = 1; prec <= 9; ++prec) {
    // Nine significant digits identify any float, so the loop ends with a text that reads back
    // equal: 0.1 stops at one digit, a third needs all nine.
    std::snprintf(buf, sizeof buf, "%.*g", prec, static_cast<double>(v));
    if (std::strtof(buf, nullptr) == v) break;
  }
  std::string s = buf;
  if (s.find_first_of(".en") == std::string::npos) s += ".0";
  return bbStr(s);
}

int bbStrToInt(const bbString& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) neg = s[i++] == '-';
  long long v = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    v = v * 10 + (s[i++] - '0');
    // Capping at 2^31 on each digit keeps v * 10 within a long long however long the text is. The
    // cap is one above the largest int so that "-2147483648" survives the negation; the positive
    // side is cut to 2147483647 below.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  v = neg ? -v : v;
  if (v > 2147483647LL) v = 2147483647LL;
  return static_cast<int>(v);
}

void bbPrint(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void bbPrintError(const std::string& line) {
  std::fputs(BB_LINE_PREFIX, stderr);
  std::fputs(line.c_str(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

#ifdef __EMSCRIPTEN__
// The browser's console shows the JavaScript stack, wasm frames included.
void bbPrepareCallStack() {}
void bbPrintCallStack() { emscripten_log(EM_LOG_CONSOLE | EM_LOG_JS_STACK, "call stack:"); }
#else
void bbPrepareCallStack() {
  // The first backtrace() loads the unwinder (which allocates); do it early.
  void* frames[1];
  backtrace(frames, 1);
}

void bbPrintCallStack() {
  enum { kMaxFrames = 64 };
  void* frames[kMaxFrames];
  const int n = backtrace(frames, kMaxFrames);
  // Writes to the descriptor without calling malloc, so it still works when the heap is damaged.
  // Stacks deeper than 64 frames lose their outermost callers.
  backtrace_symbols_fd(frames, n, STDOUT_FILENO);
}
#endif

void bbError(const bbString& message) {
  if (message.empty()) {
    std::fflush(stdout);
    std::exit(0);
  }
  bbPrint(BB_LINE_PREFIX "Velmor Runtime Error : " + bbToUtf8(message));
  bbPrintCallStack();
  // A shell sees this status as 255, since only the low eight bits are passed on.
  std::exit(-1);
}

void bbError(const char* message) { bbError(bbStr(message)); }

#ifdef __EMSCRIPTEN__
// Browser workers have no priorities, and their heap has nothing to give back.
void bbLowerThreadPriority() {}
void bbTrimHeap() {}
#else
void bbTrimHeap() { malloc_trim(0); }

void bbLowerThreadPriority() {
  // Linux keeps a nice value per thread: PRIO_PROCESS with a thread id sets
  // this thread's alone. A refusal leaves it as it was.
  constexpr int kWorkerNice = 10;
  // The increase is relative: a thread at nice 0 goes to 10, and one at 15 is held at Linux's
  // limit of 19. Calling this twice on one thread lowers it twice.
  const id_t self = static_cast<id_t>(syscall(SYS_gettid));
  (void)setpriority(PRIO_PROCESS, self, getpriority(PRIO_PROCESS, self) + kWorkerNice);
}
#endif
