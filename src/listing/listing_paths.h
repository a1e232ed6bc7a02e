// Where a listing's files lie, in one place: its brochure data folder and its photos sit in a
// folder named by the last two digits of its key, except for the sample listings (a listing
// number holding "SAMPLE"), which share one folder of brochure data and one set of photos.
#pragma once

#include <cstdint>
#include <string>

namespace fm {

// The folder of brochure data the sample listings share, under DocPath + "property/"; a
// brochure name may reach it from a listing's own folder as "../VIDURERIVOZ/<name>".
inline constexpr char kSampleDataFolder[] = "VIDURERIVOZ";
inline constexpr char kSampleFolderPrefix[] = "../VIDURERIVOZ/";

// True for a sample listing: its listing number holds "SAMPLE" in any case.
bool IsSampleListing(const std::string& number);

// The last two characters of the key's decimal text, or all of it when it is shorter ("98765"
// gives "65", "7" gives "7"): the name of the folder that groups a listing's folders.
std::string KeyGroupFolder(int32_t key);

// The folder of the listing's brochure data under `docPath`, ending in "/":
// docPath + "property/" + group + "/" + key + "/", or docPath + "property/VIDURERIVOZ/" for a
// sample listing.
std::string BrochureDataFolder(const std::string& docPath, int32_t key, const std::string& number);

// The start of the listing's photo paths under `webRoot`, to which the photo's number and ".jpg"
// are added: webRoot + "photo/" + group + "/" + key + "-", or webRoot + "photo/SAMPLE-" for a
// sample listing.
std::string PhotoPathStart(const std::string& webRoot, int32_t key, const std::string& number);

// Photo `photo` of a listing whose photo paths start with `start` (see PhotoPathStart).
std::string PhotoPathOf(const std::string& start, int32_t photo);

}  // namespace fm
