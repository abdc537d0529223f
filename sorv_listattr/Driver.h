#pragma once

/// Prints the usage line and ends the process with exit status -1.
[[noreturn]] void print_usage_and_die();

/// The command: lists the attributes of each path of the command line in turn. Returns 0 once
/// every path is listed, 1 when the names of a path could not be read (each reported on standard
/// error, the run going on), or -1 when standard output could not be written; every other
/// failure ends the process itself.
int listattr_main(int argc, char** argv);
