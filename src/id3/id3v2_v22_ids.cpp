/*
 * Maps a version 2.2 frame identifier to its version 2.3 counterpart by binary search over a fixed
 * table of pairs, sorted by the three-character identifier.
 */
#include "id3v2_v22_ids.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tandrel::id3 {

namespace {

// From and To hold the identifiers as string literals. The extra byte is the literal's terminating
// zero, which is never copied.
struct TIDPair {
    char From[4];
    char To[5];
};

// Sorted by the version 2.2 identifier. IPL maps to TIPL, the version 2.4 name, not to IPLS.
constexpr TIDPair Table[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"EQU", "EQUA"}, {"ETC", "ETCO"},
    {"GEO", "GEOB"}, {"GP1", "GRP1"}, {"IPL", "TIPL"}, {"LNK", "LINK"}, {"MCI", "MCDI"}, {"MLL", "MLLT"},
    {"MVI", "MVIN"}, {"MVN", "MVNM"}, {"PIC", "APIC"}, {"POP", "POPM"}, {"REV", "RVRB"}, {"RVA", "RVAD"},
    {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"}, {"TCM", "TCOM"}, {"TCO", "TCON"},
    {"TCP", "TCMP"}, {"TCR", "TCOP"}, {"TDA", "TDAT"}, {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"},
    {"TIM", "TIME"}, {"TKE", "TKEY"}, {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"},
    {"TOF", "TOFN"}, {"TOL", "TOLY"}, {"TOR", "TORY"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
    {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"}, {"TRD", "TRDA"},
    {"TRK", "TRCK"}, {"TRN", "TRSN"}, {"TRO", "TRSO"}, {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSC", "TSOC"},
    {"TSI", "TSIZ"}, {"TSP", "TSOP"}, {"TSS", "TSSE"}, {"TST", "TSOT"}, {"TT1", "TIT1"}, {"TT2", "TIT2"},
    {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"}, {"ULT", "USLT"},
    {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"}, {"WCP", "WCOP"}, {"WPB", "WPUB"},
    {"WXX", "WXXX"},
};

}  // namespace

bool Version22ToVersion23(const TFrameID& ID22, TFrameID& ID23)
{
    const auto* end = std::end(Table);
    // lower_bound needs the table in ascending byte order of From, and an entry out of order makes
    // lookups near it fail silently. Only three bytes are compared, so ID22's fourth byte does not
    // matter.
    const auto* it = std::lower_bound(std::begin(Table), end, ID22, [](const TIDPair& p, const TFrameID& id) {
        return std::memcmp(p.From, id.data(), 3) < 0;
    });
    // An identifier missing from the table lands on a larger entry or on the end. Either way the
    // result is false and ID23 is left untouched.
    if (it == end || std::memcmp(it->From, ID22.data(), 3) != 0)
        return false;
    // For example, TT2 finds the pair {"TT2", "TIT2"}, and ID23 becomes the four bytes T I T 2.
    std::memcpy(ID23.data(), it->To, 4);
    return true;
}

}  // namespace tandrel::id3
