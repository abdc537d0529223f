#pragma once

/// Lists, fetches and renames the attributes of the file that argv names, as the programs and
/// the plugins of this project all do: consumer FILE ATTRIBUTE NEW-NAME. Gives the exit status.
int consume(int argc, char** argv);
