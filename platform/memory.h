// Heap blocks for the visual parts' buffers.
#pragma once

#include <cstddef>

// A block of the given size, or null when the heap cannot deliver it.
void* allocateMemory(std::size_t bytes);
void releaseMemory(void* block);
