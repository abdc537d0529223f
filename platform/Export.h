#pragma once

/// Marks a declaration of the library's public interface: the shared library is built with every
/// other name hidden, so that only these are exported and nothing of the library's own workings
/// can collide with a name of a program that links it.
#define SORV_EXPORT __attribute__((visibility("default")))
