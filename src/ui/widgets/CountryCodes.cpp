/*
 * Looks a two-letter code up in a fixed table of three-character entries, ignoring case. The input
 * is checked first, then upper-cased and given the blank that ends an entry, so one substring
 * search can compare a whole entry.
 */
#include "CountryCodes.h"

#include <QString>

namespace quindle {

namespace {

// ISO 3166-1 alpha-2, as Debian's iso-codes lists it; each code followed by a blank.
constexpr char16_t assigned[] = u"AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE "
                                u"BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV BW BY BZ CA CC CD "
                                u"CF CG CH CI CK CL CM CN CO CR CU CV CW CX CY CZ DE DJ DK DM "
                                u"DO DZ EC EE EG EH ER ES ET FI FJ FK FM FO FR GA GB GD GE GF "
                                u"GG GH GI GL GM GN GP GQ GR GS GT GU GW GY HK HM HN HR HT HU "
                                u"ID IE IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN "
                                u"KP KR KW KY KZ LA LB LC LI LK LR LS LT LU LV LY MA MC MD ME "
                                u"MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW MX MY MZ NA "
                                u"NC NE NF NG NI NL NO NP NR NU NZ OM PA PE PF PG PH PK PL PM "
                                u"PN PR PS PT PW PY QA RE RO RS RU RW SA SB SC SD SE SG SH SI "
                                u"SJ SK SL SM SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK "
                                u"TL TM TN TO TR TT TV TW TZ UA UG UM US UY UZ VA VC VE VG VI "
                                u"VN VU WF WS YE YT ZA ZM ZW ";

} // namespace

bool isAssignedCountryCode(QStringView code)
{
    if (code.size() != 2)
        return false;
    for (const QChar c : code) {
        // A letter test alone would let other scripts through; the ASCII limit also keeps
        // upper-casing at one character for one, so the search text is three characters long.
        if (!(c.unicode() < 128 && c.isLetter()))
            return false;
    }
    const QString wanted = code.toString().toUpper() + QLatin1Char(' ');
    const QStringView table(assigned);
    // Entries start at multiples of 3, and a hit counts at such a position alone. "af" becomes "AF
    // " and is found at 6, which is accepted; "xx" gives -1 at once, so the loop is skipped and
    // the answer is false.
    for (qsizetype at = table.indexOf(wanted); at >= 0; at = table.indexOf(wanted, at + 1)) {
        if (at % 3 == 0)
            return true;
    }
    return false;
}

} // namespace quindle
