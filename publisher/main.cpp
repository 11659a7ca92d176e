// zelmora-publish: the update publisher's command. It makes the publisher's key pair and signs a
// release folder into the update description that the updater fetches.
#include "regional_settings.h"
#include "release_signing.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* usage =
    "usage: zelmora-publish keygen DIR\n"
    "       zelmora-publish sign --key SECRET [--date-format FMT] RELEASE_DIR DESCRIPTION\n"
    "keygen writes DIR/publisher.secret (keep it; owner-only) and DIR/publisher.pub (the value\n"
    "of ZELMORA_PUBLISHER_KEY). sign writes the update description of every file below\n"
    "RELEASE_DIR into DESCRIPTION (served as <SubSys>.htm beside the release's files); FMT is a\n"
    "strftime pattern, by default the short date format of the locale and \" %H:%M:%S\".\n";

int keygen(const std::vector<std::string>& args)
{
    if (args.size() != 1)
        throw std::invalid_argument("keygen takes one folder");
    writeKeyFiles(PublisherKeyPair::generate(), args[0]);
    std::cout << "wrote " << args[0] << "/" << PublisherFiles::secret << " and " << args[0] << "/"
              << PublisherFiles::publicKey << "\n";
    return 0;
}

int sign(const std::vector<std::string>& args)
{
    std::string key;
    std::string format = Regional::shortDateFormat() + " %H:%M:%S";
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--key" && i + 1 < args.size())
            key = args[++i];
        else if (args[i] == "--date-format" && i + 1 < args.size())
            format = args[++i];
        else if (args[i].starts_with("--"))
            throw std::invalid_argument("unknown or incomplete option " + args[i]);
        else
            rest.push_back(args[i]);
    }
    if (key.empty() || rest.size() != 2)
        throw std::invalid_argument("sign takes --key SECRET, a release folder and a description");
    const PublisherKeyPair pair = readSecretKeyFile(key);
    const std::string description = describeRelease(pair, rest[0], format, rest[1]);
    // Written beside and then renamed, so that a server never serves half a description.
    const std::string partial = rest[1] + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << description;
        out.close();
        if (!out)
            throw PublisherError("cannot write " + partial);
    }
    if (std::rename(partial.c_str(), rest[1].c_str()) != 0) {
        std::remove(partial.c_str());
        throw PublisherError("cannot write " + rest[1]);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The default date format is the locale's, as the updater's machine reads it.
    std::setlocale(LC_ALL, "");
    const std::vector<std::string> args(argv + std::min(argc, 2), argv + argc);
    const std::string command = argc > 1 ? argv[1] : "";
    try {
        if (command == "keygen")
            return keygen(args);
        if (command == "sign")
            return sign(args);
        std::cerr << usage;
        return 2;
    } catch (const std::invalid_argument& e) {
        std::cerr << "zelmora-publish: " << e.what() << "\n" << usage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "zelmora-publish: " << e.what() << "\n";
        return 1;
    }
}
