/*
 * Passes the command line to consume and returns its status.
 */
#include "consumer.h"

int main(int argc, char** argv) {
  return consume(argc, argv);
}
