#include "attrtool/Tool.h"

int main(int argc, char** argv) {
  return attrtool_main(argc, argv);
}
