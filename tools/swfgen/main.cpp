// swfgen OUTPUT.swf: writes the player's advertisement animation.
#include "swf_writer.h"

#include <exception>
#include <iostream>

// Writes the built-in animation to the single path argument. It returns 2 on a wrong argument
// count, 1 with the message if building or writing throws, and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::cerr << "usage: swfgen OUTPUT.swf\n";
        return 2;
    }
    try {
        writeSwfFile(argv[1], defaultMovie());
    } catch (const std::exception& e) {
        std::cerr << "swfgen: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
