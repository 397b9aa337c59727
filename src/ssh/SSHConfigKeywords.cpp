/*
 * Answers whether a word is a keyword ssh's client configuration takes, and lists those keywords.
 * Both functions read one constant table built at compile time, so there is no state to set up and
 * no order of calls to keep. The lookup searches the table by halves and so leans on its sorting;
 * the listing copies it out in the same order. A keyword added to the table is thus seen by both
 * at once.
 */
#include "ssh/SSHConfigKeywords.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace SSHConfigKeywords {
namespace {

// Sorted. OpenSSH 9.2's keywords (deprecated and unsupported ones too, which ssh only warns
// about), then those later versions added: a file written for a newer ssh is not called refused.
constexpr std::string_view kKeywords[] = {
    "addkeystoagent", "addressfamily", "afstokenpassing", "batchmode", "bindaddress", "bindinterface",
    "canonicaldomains", "canonicalizefallbacklocal", "canonicalizehostname", "canonicalizemaxdots",
    "canonicalizepermittedcnames", "casignaturealgorithms", "certificatefile", "challengeresponseauthentication",
    "channeltimeout", "checkhostip", "cipher", "ciphers", "clearallforwardings", "compression", "compressionlevel",
    "connectionattempts", "connecttimeout", "controlmaster", "controlpath", "controlpersist",
    "dsaauthentication", "dynamicforward", "enableescapecommandline", "enablesshkeysign", "escapechar",
    "exitonforwardfailure", "fallbacktorsh", "fingerprinthash", "forkafterauthentication", "forwardagent",
    "forwardx11", "forwardx11timeout", "forwardx11trusted", "gatewayports", "globalknownhostsfile",
    "globalknownhostsfile2", "gssapiauthentication", "gssapiclientidentity", "gssapidelegatecredentials",
    "gssapikexalgorithms", "gssapikeyexchange", "gssapirenewalforcesrekey", "gssapiserveridentity",
    "gssapitrustdns", "hashknownhosts", "host", "hostbasedacceptedalgorithms", "hostbasedauthentication",
    "hostbasedkeytypes", "hostkeyalgorithms", "hostkeyalias", "hostname", "identitiesonly", "identityagent",
    "identityfile", "identityfile2", "ignoreunknown", "include", "ipqos", "kbdinteractiveauthentication",
    "kbdinteractivedevices", "keepalive", "kerberosauthentication", "kerberostgtpassing", "kexalgorithms",
    "knownhostscommand", "localcommand", "localforward", "loglevel", "logverbose", "macs", "match",
    "nohostauthenticationforlocalhost", "numberofpasswordprompts", "obscurekeystroketiming",
    "passwordauthentication", "permitlocalcommand", "permitremoteopen", "pkcs11provider", "port",
    "preferredauthentications", "protocol", "protocolkeepalives", "proxycommand", "proxyjump", "proxyusefdpass",
    "pubkeyacceptedalgorithms", "pubkeyacceptedkeytypes", "pubkeyauthentication", "refuseconnection",
    "rekeylimit", "remotecommand", "remoteforward", "requesttty", "requiredrsasize", "revokedhostkeys",
    "rhostsauthentication", "rhostsrsaauthentication", "rsaauthentication", "securitykeyprovider", "sendenv", "serveralivecountmax",
    "serveraliveinterval", "sessiontype", "setenv", "setuptimeout", "skeyauthentication", "smartcarddevice",
    "stdinnull", "streamlocalbindmask", "streamlocalbindunlink", "stricthostkeychecking", "syslogfacility", "tag",
    "tcpkeepalive", "tisauthentication", "tunnel", "tunneldevice", "updatehostkeys", "useblacklistedkeys",
    "useprivilegedport", "user", "userknownhostsfile", "userknownhostsfile2", "useroaming", "usersh",
    "verifyhostkeydns", "visualhostkey", "warnweakcrypto", "xauthlocation",
};

}  // namespace

// Expects the word already in lower case and without white space around it: "port" is found,
// "Port" is not, since the comparison is byte for byte. An empty word gives false.
bool isKnown(QByteArrayView lowerCaseKeyword) {
    // The view borrows the caller's bytes with their length, so nothing is copied and no closing
    // zero byte is needed.
    const std::string_view word(lowerCaseKeyword.data(), size_t(lowerCaseKeyword.size()));
    // Holds only while the table is in byte order: "tag" belongs between "syslogfacility" and
    // "tcpkeepalive", and a keyword put elsewhere could be missed or hide its neighbours from the
    // search.
    return std::binary_search(std::begin(kKeywords), std::end(kKeywords), word);
}

// Builds a new list on each call, so a caller that needs it often does better to keep the result.
QStringList all() {
    QStringList out;
    // The keywords are plain ASCII, so reading them as Latin-1 loses nothing.
    for (std::string_view word : kKeywords) out << QString::fromLatin1(word.data(), qsizetype(word.size()));
    return out;
}

}  // namespace SSHConfigKeywords
