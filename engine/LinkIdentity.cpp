/*
 * Trims URL fragments and hashes a link's URL and post data into its MD5 digest.
 */
#include "engine/LinkIdentity.h"

#include "core/MD5.h"

std::string_view WithoutFragment(std::string_view url)
{
    return url.substr(0, url.find('#'));
}

void DropFragment(std::string& url)
{
    const size_t hash = url.find('#');
    if (hash != std::string::npos)
        url.erase(hash);
}

DigestSet::Digest LinkDigest(const LinkItem& link)
{
    // One buffer per thread is reused on each call, so concurrent callers never share it.
    thread_local std::string buffer;
    buffer.assign(link.url);
    buffer.append(link.postData);
    DigestSet::Digest digest;
    CMD5 md5;
    md5.Digest(buffer.data(), buffer.size(), digest.data());
    return digest;
}
