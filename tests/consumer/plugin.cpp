// A shared object of a user's, loaded with dlopen, that carries the static library or needs the
// shared one.

#include "consumer.h"

extern "C" __attribute__((visibility("default"))) int consumer_plugin_run(int argc, char** argv) {
  return consume(argc, argv);
}
