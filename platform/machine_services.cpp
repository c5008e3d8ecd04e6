// The run-time services that are the same on every platform that runs the
// program for real (live and capture): the I/O ports reach the emulated VGA
// and keyboard directly, and memory comes from the C library's heap.
#include <cstdlib>

#include "platform/hardware.h"
#include "platform/memory.h"
#include "platform/ports.h"

uint8_t readPort(uint16_t port) {
    return hardwareReadPort(port);
}

void writePort(uint16_t port, uint8_t value) {
    hardwareWritePort(port, value);
}

void* allocateMemory(std::size_t bytes) {
    return std::malloc(bytes);
}

void releaseMemory(void* block) {
    std::free(block);
}
