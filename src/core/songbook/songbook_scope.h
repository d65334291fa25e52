// What a book holds of the order (songbook_order.h): which languages'
// sections, in which order, and the singer index of their songs alone, or
// none. A language is named as the book names it or in any spelling that
// reads alike (國語 for 国语, "闽南语(台语)" for 闽南语: brackets and what
// they hold are not read).
//
// By default every language is printed, the ones a venue's customers look
// for first ahead of the rest when the list has them: 国语, 粤语, 闽南语 (or
// 台语), 英语, 日语, 韩语; then the others as the order has them (the
// largest first, 其他 last).
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "core/base/failure.h"
#include "core/songbook/songbook_options.h"
#include "core/songbook/songbook_order.h"

namespace karvelo {

// The sections of `order` in the default order.
std::vector<std::size_t> usualSections(const SongbookOrder& order);

// Whether the list has a language of each of `names`: a name it has none
// of is a failure (UnknownSongbookLanguage, the name as its reason), and so
// is one language named twice (SongbookLanguagesRefused).
Outcome languagesKnown(const SongList& songs, const std::vector<std::string>& names);

// The sections that `names` choose, in their order, a name that is no
// section's left out (a book of new songs may have none of a language the
// list has); empty names: usualSections(). Two names of one section are a
// failure (SongbookLanguagesRefused).
Outcome chooseSections(const SongbookOrder& order, const std::vector<std::string>& names,
                       std::vector<std::size_t>& sections);

// The songs of a section.
std::size_t sectionSongs(const TitleSection& section);

// The order a book of `sections` prints: their titles in that order, and
// the singer index of their songs alone, or none.
SongbookOrder scopedOrder(const SongbookOrder& order, std::span<const std::size_t> sections, SongbookIndex index);

}  // namespace karvelo
