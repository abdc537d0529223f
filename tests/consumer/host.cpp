// Loads a plugin of this project and runs it on the rest of its arguments:
// plugin_host PLUGIN FILE ATTRIBUTE NEW-NAME.

#include <dlfcn.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: plugin_host PLUGIN ARGUMENT...\n");
    return 2;
  }
  void* plugin = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (plugin == nullptr) {
    fprintf(stderr, "plugin_host: %s\n", dlerror());
    return 1;
  }
  using Run = int (*)(int, char**);
  Run run = reinterpret_cast<Run>(dlsym(plugin, "consumer_plugin_run"));
  if (run == nullptr) {
    fprintf(stderr, "plugin_host: %s\n", dlerror());
    return 1;
  }
  int status = run(argc - 1, argv + 1);
  fflush(stdout);
  dlclose(plugin);
  return status;
}
