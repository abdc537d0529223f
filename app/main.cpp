#include "app/Driver.h"

int main(int argc, char** argv) {
  return listattr_main(argc, argv);
}
