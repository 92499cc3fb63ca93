// graphics_local.h - internals of the graphics module shared by its files and
// tests; graphics.h is the contract the rest of the program uses.
//
// The load path runs one way. Each file calls only the files below it,
// never one above:
//   graphics.cpp  . . bb_graphics_ functions: drawing state, LoadImage, PreloadImage
//   device.cpp  . . . gxtkGraphics: batches; LoadSurface hands the file to the surface
//   surface.cpp . . . gxtkSurface, c_Image; the surfaces decoded from files ("already
//                     loaded?") and the file's pixels: the worker's, else decoded here
//   preload.cpp . . . the worker that decodes queued files ahead (knows no surface)
//   loadimage.cpp . . a file to premultiplied pixels (stb_image), the soundness checks
//   pngrows.cpp . . . PNG files a row at a time
// gxtkgl.cpp (the GL seam: drivers, the driver in use, the bound texture) sits
// under device.cpp and surface.cpp and calls neither.
//
// Threads: main thread, except where a declaration says "any thread".
#pragma once

#include <atomic>
#include <cstdio>

#include "graphics/graphics.h"

// --- surface.cpp: surfaces decoded from files ---------------------------------------

// The live surface decoded from `file` (a fixed path), or nullptr.
gxtkSurface* gxtkFindLoadedSurface(const bbString& file);
// The live surface of `file` with one more reference, or a new one decoded
// from it (bound); nullptr when the file cannot be decoded. The caller owns
// the reference.
gxtkSurface* gxtkLoadFileSurface(const bbString& file);
// Fills `surface` with the pixels of `file` (the worker's, or decoded here)
// and marks it as decoded from it; false, `surface` untouched, when the file
// cannot be decoded.
bool gxtkFillSurface(gxtkSurface* surface, const bbString& file);
// Decoding ahead, behind bb_graphics_PreloadImage and ImagePreloaded: a file
// with a live surface is not queued, and counts as ready.
int gxtkPreloadFile(const bbString& file);
bool gxtkFileReady(const bbString& file);

// --- preload.cpp: the decoding worker -----------------------------------------------

// Queues `file` for the worker (started on the first call). 0, or -1 when no
// worker can run.
int gxtkQueueDecode(const bbString& file);
// True unless the worker still has `file` queued or in hand.
bool gxtkDecodeDone(const bbString& file);
// The pixels the worker decoded for `file`, waiting for them if the worker is
// still on it; false when the file was never queued (or the preloads were
// finished). The caller owns *data (nullptr if decoding failed).
bool gxtkTakePreloadedImage(const bbString& file, unsigned char** data, int* width, int* height, int* depth);
// Stops the worker: drops the queue, has the file in hand stop at its next
// row, joins the thread and frees what was never taken. Runs at exit as well,
// so leaving the program waits for one row at most.
void gxtkFinishPreloads();

// --- loadimage.cpp: files to pixels ---------------------------------------------------

// Decodes an image file (a fixed path, opened through the host) and
// premultiplies it; nullptr when there is no host, the file cannot be decoded
// or *stop became true meanwhile (stop may be nullptr). Any thread.
unsigned char* gxtkDecodeImage(const bbString& file, int* width, int* height, int* depth,
                               const std::atomic<bool>* stop = nullptr);
// Depth 2 luminance and depth 4 RGB become c * alpha / 255 (truncated).
void gxtkPremultiply(unsigned char* data, int width, int height, int depth);
// Decodes an open image file (stb_image: PNG, JPEG, BMP, ...) to 8-bit pixels,
// depth bytes each. Files wider or taller than maxSide (at most
// GXTK_MAX_IMAGE_SIDE) are refused from their header, before anything is
// decoded. Null on any failure, or when *stop became true (checked at each
// row of a PNG the row reader takes). The block is malloc'd and the caller
// frees it. Any thread, its own FILE*.
unsigned char* bb_graphics_DecodeImageFile(FILE* file, int* width, int* height, int* depth,
                                           int maxSide = GXTK_MAX_IMAGE_SIDE,
                                           const std::atomic<bool>* stop = nullptr);
// False for a PNG with a chunk longer than the rest of the file, a JPEG with
// a Huffman table of more than 256 codes or a PNM with a header number past
// the int range: files the decoder would answer with a huge allocation, a
// write past its tables or an overflow. Other files, and files that cannot
// seek, count as sound. Reads from the current position and
// leaves the file there.
bool bb_graphics_ImageFileIsSound(FILE* file);

// --- pngrows.cpp: PNG rows ----------------------------------------------------------

// A PNG file of the kinds this program ships (8 bits per sample; grey, grey +
// alpha, RGB or RGBA; not interlaced; no palette or transparency chunk),
// decoded a row at a time: the picture costs its own size and one row, where
// stb_image holds all its filtered rows as well. *handled false (and the file
// where it was) for any other file; otherwise the pixels, the same bytes
// stb_image gives, or nullptr for a damaged file or when *stop is true before
// a row (stop may be nullptr). Sides above maxSide are left to the caller's
// refusal. Any thread, its own FILE*.
unsigned char* gxtkDecodePngRows(FILE* file, int* width, int* height, int* depth, int maxSide, bool* handled,
                                 const std::atomic<bool>* stop = nullptr);
// False for a PNG (at `start` in a file of `size` bytes) with a chunk header
// announcing more data than the rest of the file holds, the last header
// included; true for any other file. Moves the file's position.
bool gxtkPngChunksFit(FILE* file, long start, long size);
