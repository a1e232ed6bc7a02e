// How a run's process takes its memory; set up first thing in main.
#pragma once

namespace fm {

// Buffers of some hundred kilobytes come from a heap that is kept, so that one is reused by the
// next; and the first megabyte of that heap is made ready in one call instead of page by page.
void SetUpProcessMemory();

}  // namespace fm
