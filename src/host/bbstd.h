// bbstd.h - the few types and helpers every subsystem shares.
//
// Text: the game's strings are sequences of 16-bit code units (bbString).
// Conversions to and from UTF-8 are here; the state file's text rules
// (files/files.h) build on them, the network layer has its own byte encodings.
//
// Messages: every line the program writes about itself starts with
// BB_LINE_PREFIX ("tamvex: "), so a player can tell it from what libraries print.
//
// Fatal errors: bbError() prints "tamvex: Velmor Runtime Error : <message>" and the
// call stack on standard output and ends the process with status -1; an
// empty message ends the process at once with status 0 (how Quit, F4 and the
// close button end the program). Main thread only.
#pragma once

#include <cstdint>
#include <string>

using bbString = std::u16string;

#define BB_LINE_PREFIX "tamvex: "

// ASCII or UTF-8 bytes to code units (invalid UTF-8 falls back to one unit per byte).
bbString bbStr(const char* utf8);
bbString bbStr(const std::string& utf8);
// Code units to UTF-8 bytes (each unit on its own; surrogates as 3-byte forms).
std::string bbToUtf8(const bbString& s);

// Decimal text of an int ("-12"), as string concatenation of an int gives.
bbString bbIntToStr(int v);
// Text of a float as string concatenation of a float gives ("1.5", "2.0", "0.333333343").
bbString bbFloatToStr(float v);
// Leading integer of a text, 0 when none ("12ab" -> 12, "" -> 0).
int bbStrToInt(const bbString& s);

// The program's throwable type. An exception of this type escaping an
// application call ends the process through Die ("Uncaught Velmor Exception").
struct bbThrowable {
  virtual ~bbThrowable() = default;
};

// Fatal runtime error: message and status -1; empty message: status 0 at once.
[[noreturn]] void bbError(const bbString& message);
[[noreturn]] void bbError(const char* message);

// Writes one line to standard output and flushes it.
void bbPrint(const std::string& line);
// Writes BB_LINE_PREFIX and one line to standard error and flushes it: what
// went wrong outside the game's control (no display, no sound device, a record
// or a save that failed).
void bbPrintError(const std::string& line);

// For a worker thread that decodes ahead (pictures, music): runs it below
// the main thread and the GL driver's threads, so on a busy machine the time
// a frame needs comes from the workers first. Call on the worker itself.
void bbLowerThreadPriority();
// Gives the heap's free pages back to the system (after loading).
void bbTrimHeap();

// Writes the native call stack (one frame a line, as far as it can be
// resolved) to standard output. Async-signal-safe once bbPrepareCallStack
// has run, so the signal handler may use it.
void bbPrintCallStack();
void bbPrepareCallStack();
