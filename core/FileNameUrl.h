#pragma once
// The parts of a URL that a file-name template takes, as the download
// engine's URL parser gives them: origin ("http://host:port"), directory (the
// object up to its last "/", always ending with "/") and object (path, query
// and fragment, percent-decoded).
//
// The engine hands over its parser's parts with From(); a URL given as text
// (the referrer) is split here by the same rules, with FromUrl().
#include <string>
#include <string_view>

struct FileNameUrl {
    std::string origin;
    std::string directory;
    std::string object;

    // Any parser with Origin(), Directory() and Object().
    template <class Parser>
    static FileNameUrl From(const Parser& parser)
    {
        return FileNameUrl{parser.Origin(), parser.Directory(), parser.Object()};
    }

    // Splits an absolute http, https, ftp or file URL (a bare "host/path" is
    // taken as http). A URL that is not one of these, or whose parts are too
    // long for the parser's fields, gives empty parts.
    static FileNameUrl FromUrl(std::string_view url);
};
