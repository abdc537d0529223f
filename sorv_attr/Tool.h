#pragma once

/// The command sorv_attr: runs the command that argv[1] names and gives the exit status, 0
/// when everything worked, 1 when something failed, 2 for a usage error.
int attrtool_main(int argc, char** argv);
