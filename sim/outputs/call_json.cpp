/*
 * Turns one logged call into a line of JSON. callJsonLine() writes the call's fixed fields and
 * renders each argument, and the result if there is one, through callArgJson(), which visits the
 * variant with ArgJson. Record arguments go on to helpers that build a nested object with the same
 * JsonLine writer and strip its line ending, so that it can sit inside the outer line.
 */
#include "sim/outputs/call_json.h"

#include "sim/outputs/json_line.h"

namespace sim::cli {
namespace {

std::string vectorJson(const VECTOR3& v) {
  return "[" + jsonNumber(v.x) + "," + jsonNumber(v.y) + "," + jsonNumber(v.z) + "]";
}

std::string streamSpecJson(const PARTICLESTREAMSPEC& s) {
  JsonLine o;
  o.field("flags", static_cast<long long>(s.flags))
      .field("srcsize", s.srcsize)
      .field("srcrate", s.srcrate)
      .field("v0", s.v0)
      .field("srcspread", s.srcspread)
      .field("lifetime", s.lifetime)
      .field("growthrate", s.growthrate)
      .field("atmslowdown", s.atmslowdown)
      .field("ltype", static_cast<int>(s.ltype))
      .field("levelmap", static_cast<int>(s.levelmap))
      .field("lmin", s.lmin)
      .field("lmax", s.lmax)
      .field("atmsmap", static_cast<int>(s.atmsmap))
      .field("amin", s.amin)
      .field("amax", s.amax);
  // Only whether a texture is set gets logged, not which one.
  if (s.tex == nullptr)
    o.null("tex");
  else
    o.field("tex", "surface");
  std::string text = o.line();
  text.pop_back();  // no newline inside a line
  return text;
}

std::string transformJson(const MESHGROUP_TRANSFORM& mt) {
  JsonLine o;
  o.raw("ref", vectorJson(mt.P.rotparam.ref))
      .raw("axis", vectorJson(mt.P.rotparam.axis))
      .field("angle", static_cast<double>(mt.P.rotparam.angle))
      .field("nmesh", mt.nmesh)
      .field("ngrp", mt.ngrp)
      .field("transform", static_cast<int>(mt.transform));
  std::string text = o.line();
  text.pop_back();
  return text;
}

// A new alternative in CallArg needs its own overload here: without it std::visit fails to
// compile, or the value converts to one of these types, such as bool.
struct ArgJson {
  std::string operator()(const NullArg&) const { return "null"; }
  std::string operator()(bool b) const { return b ? "true" : "false"; }
  std::string operator()(std::int64_t i) const { return std::to_string(i); }
  std::string operator()(double d) const { return jsonNumber(d); }
  std::string operator()(const std::string& s) const { return jsonString(s); }
  std::string operator()(const VECTOR3& v) const { return vectorJson(v); }
  // A negative serial stands for the null handle; kind mesh with serial 2 becomes "mesh:2".
  std::string operator()(const HandleArg& h) const {
    return h.serial < 0 ? "null" : jsonString(std::string(h.kind) + ":" + std::to_string(h.serial));
  }
  std::string operator()(const FieldArg& f) const { return jsonNumber(f.value); }
  std::string operator()(const FunctionArg& f) const {
    return f.function == nullptr ? "null" : "\"function\"";
  }
  std::string operator()(const StreamSpecArg& s) const { return streamSpecJson(s.value); }
  std::string operator()(const TransformArg& t) const { return transformJson(t.value); }
};

}  // namespace

std::string callArgJson(const CallArg& arg) {
  return std::visit(ArgJson{}, arg);
}

std::string callJsonLine(const Call& call, std::string_view vesselName) {
  std::string args = "[";
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    if (i > 0) args += ",";
    args += callArgJson(call.args[i]);
  }
  args += "]";
  JsonLine line;
  line.field("t", call.t);
  if (vesselName.empty())
    line.null("vessel");
  else
    line.field("vessel", vesselName);
  // args is already JSON text, so it goes in raw rather than as a string field. Without arguments
  // it is [].
  line.field("op", call.op).raw("args", args);
  // A NullArg result leaves the key out, whereas a null handle is a result and is written as null.
  if (!std::holds_alternative<NullArg>(call.result)) line.raw("result", callArgJson(call.result));
  return line.line();
}

}  // namespace sim::cli
