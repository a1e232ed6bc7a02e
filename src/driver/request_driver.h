// The entry procedure of a run: settings, request, layout, and the one answer (picture or
// redirect). One process serves one request.
#pragma once

#include <cstdint>
#include <string>

#include "driver/request_context.h"

namespace fm {

// Fixes the program folder and name, then serves the request (ServeRequest). Every normal end,
// a settings failure included, returns here; the program then exits 0.
void Main();

// Everything of Main after the program folder, in the context `request` made for it: loads the
// settings into it (a failure ends the run with no answer), reads the request, draws the chosen
// layout, then streams and deletes its picture or redirects to the warning icon.
void ServeRequest(RequestContext& request);

// The answer for the path the layout reported: its picture streamed and then deleted when an
// ordinary file is there, else the redirect to the warning icon. An empty path always redirects.
void AnswerWith(const Settings& settings, const std::string& result);

// One brochure to draw (with the request's options), and what drawing it gave.
struct BrochureJob {
  int32_t xlid = 0;
  std::string brochure;
  bool layout01 = false;
  bool pdf = false;       // a PDF beside the full-size JPEG
  bool thumbnail = true;  // the small picture, in TempPath
};
struct BrochureMade {
  std::string thumbnail;  // the small picture, or empty
  std::string brochure;   // the full-size JPEG saved, or empty
};
BrochureMade RenderBrochure(RequestContext& request, const BrochureJob& job);

// The listing key of an "xlid" parameter: its numeric value rounded half to even, or 0 (so that
// "id" is used) when that is not a 32-bit integer.
int32_t XlidParam(const std::string& value);
// True when "template" asks for the first layout: its numeric value is exactly 1.
bool PicksLayout01(const std::string& value);
// The warning icon that a failed request is sent to.
std::string WarningIconAddress(const Settings& settings);

}  // namespace fm
