#pragma once
// The library's face to the host: three functions with C linkage and the cdecl
// convention, under their plain names.

#include <cstdint>

#include "platform/win32_api.h"

#ifdef _WIN32
#define CHATTERWICK_CDECL __cdecl
#define CHATTERWICK_EXPORT
#else
#define CHATTERWICK_CDECL
#define CHATTERWICK_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {

// Starts the plug-in; the block holds its directory in the OEM code page and
// is freed here. Returns 0 when the plug-in could not be started.
CHATTERWICK_EXPORT BOOL CHATTERWICK_CDECL load(HGLOBAL directory, std::int32_t byteCount);

// Answers one request. The block is freed here; the count gives the request's
// length on entry and the response's on return. The response block (the bytes
// and one zero byte) belongs to the caller; null when it cannot be had.
CHATTERWICK_EXPORT HGLOBAL CHATTERWICK_CDECL request(HGLOBAL block, std::int32_t* byteCount);

// Ends the plug-in; 1 when there is none.
CHATTERWICK_EXPORT BOOL CHATTERWICK_CDECL unload();

using LoadFunction = BOOL(CHATTERWICK_CDECL*)(HGLOBAL, std::int32_t);
using RequestFunction = HGLOBAL(CHATTERWICK_CDECL*)(HGLOBAL, std::int32_t*);
using UnloadFunction = BOOL(CHATTERWICK_CDECL*)();

}  // extern "C"
