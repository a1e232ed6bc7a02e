// The entry procedure of a run: settings, request, layout, and the one answer (picture or
// redirect). One process serves one request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "driver/request_context.h"

namespace fm {

struct LayoutTable;

// Fixes the program folder and name, then serves the request (ServeRequest). Every normal end,
// a settings failure included, returns here; the program then exits 0.
void Main();

// Everything of Main after the program folder, in the context `request` made for it: loads the
// settings into it (a failure ends the run with no answer), reads the request, draws the layout
// its "template" names, then streams and deletes its picture or redirects to the warning icon.
void ServeRequest(RequestContext& request);

// The answer for the path the layout reported: its picture streamed and then deleted when an
// ordinary file is there, else the redirect to the warning icon. An empty path always redirects.
void AnswerWith(const Settings& settings, const std::string& result);

// One brochure to draw (with the request's options), and what drawing it gave.
struct BrochureJob {
  int32_t xlid = 0;
  std::string brochure;
  const LayoutTable* layout = nullptr;  // the registry's; none draws nothing
  bool pdf = false;                     // a PDF beside the full-size JPEG
  bool thumbnail = true;                // the small picture, in TempPath
};
struct BrochureMade {
  std::string thumbnail;  // the small picture, or empty
  std::string brochure;   // the full-size JPEG saved, or empty
};
// Draws the job's layout on a frame of its own, with the request's options, and reads what the
// frame saved.
BrochureMade RenderBrochure(RequestContext& request, const BrochureJob& job);

// The listing key of an "xlid" parameter: its numeric value rounded half to even, or 0 (so that
// "id" is used) when that is not a 32-bit integer.
int32_t XlidParam(const std::string& value);
// The name of the layout a "template" parameter asks for: "01" when its numeric value is exactly
// 1, else "02" (absent, 2, or anything else).
std::string_view LayoutNameOfTemplate(const std::string& value);
// The warning icon that a failed request is sent to.
std::string WarningIconAddress(const Settings& settings);

}  // namespace fm
