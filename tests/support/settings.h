// Run settings made the way a user makes them: options through the
// program's option reader, configuration lines through its configuration
// reader.  Tests start from initialize() and then call these.
#ifndef TROVIX_TESTS_SETTINGS_H
#define TROVIX_TESTS_SETTINGS_H

#include <string>
#include <vector>

// The words as a command line after the program's name, read by
// scanoptions.  The words are kept for the rest of the process, as the
// program keeps pointers into its command line (the name of -o).
void useoptions(const std::vector<std::string> &words);

// The debug bits, as -d gives them.
void usedebug(int bits);

// The lines as a configuration file, read by getdefaults.
void useconfig(const std::string &lines);
// The folders of configuration files, as TEXCONFIG gives them.
void useconfigpath(const std::string &path);
// A search path, as the configuration line of key (T, P, V, S, H) sets it.
void usepath(char key, const std::string &path);

#endif
