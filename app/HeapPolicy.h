#pragma once
// How the desktop program's heap gives memory back to the system.

// Keeps freed heap memory in the process instead of returning it at once. Mesa's software
// rasteriser takes and frees some hundred blocks of 64 KiB for every frame it bins; with glibc's
// default thresholds each frame gave the top of the heap back and took it again (about 100
// brk calls a frame, and fresh pages faulted in each time), and blocks above 128 KiB were mapped
// and unmapped on every use. Called before any thread starts; no effect under a sanitizer's
// allocator.
void KeepHeapBetweenFrames();
