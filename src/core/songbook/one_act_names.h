// Names of one act that hold a character a singer cell is cut at ("/", "&"):
// such a name is one singer, where "刘德华/张学友" names two. Compared as the
// reading compares names: letters in either case, full-width forms as their
// ASCII ones, spaces aside ("AC/DC", "ac / dc", "ＡＣ／ＤＣ" alike). A cell
// that holds one of them and others ("AC/DC & Someone") is cut around it.
// Only names of acts, each known under this one name, belong here: a duet
// billed as two singers ("Marvin Gaye & Tammi Terrell") is two.
#pragma once

#include <string_view>

namespace karvelo {

inline constexpr std::u16string_view kOneActNames[] = {
    u"AC/DC",
    u"S/mileage",
    u"Simon & Garfunkel",
    u"Hall & Oates",
    u"Daryl Hall & John Oates",
    u"Earth, Wind & Fire",
    u"Crosby, Stills & Nash",
    u"Crosby, Stills, Nash & Young",
    u"Mumford & Sons",
    u"Kool & the Gang",
    u"KC & the Sunshine Band",
    u"Sly & the Family Stone",
    u"Bob Marley & the Wailers",
    u"Tom Petty & the Heartbreakers",
    u"Huey Lewis & the News",
    u"Hootie & the Blowfish",
    u"Echo & the Bunnymen",
    u"Derek & the Dominos",
    u"Belle & Sebastian",
    u"Iron & Wine",
    u"Above & Beyond",
    u"Years & Years",
    u"Chase & Status",
    u"Brooks & Dunn",
    u"Big & Rich",
    u"Sonny & Cher",
    u"Sam & Dave",
    u"Peaches & Herb",
    u"Captain & Tennille",
    u"Ike & Tina Turner",
    u"Macklemore & Ryan Lewis",
    u"Chage & Aska",
    u"Tackey & Tsubasa",
    u"タッキー&翼",
};

}  // namespace karvelo
