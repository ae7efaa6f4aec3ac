/*
 * Reads a text mesh into MeshData, writes MeshData back as such text, and measures it. parseMesh
 * drives a MeshLines cursor over the non-blank lines in a fixed order: header, groups, then the
 * optional material and texture lists. The read functions share that cursor, each taking the lines
 * it needs, and its current line is what an error names. Material and texture numbers are checked
 * last, since the lists follow the groups that use them. formatMesh leaves out what the reader
 * fills in by default or inherits.
 */
#include "sim/runtime/mesh_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "sim/runtime/host_error.h"
#include "sim/runtime/input_file.h"

namespace sim {
namespace {

// The carriage return counts as blank, so files with CR LF line ends read the same as those with
// LF.
constexpr std::string_view blanks = " \t\r";
constexpr int maxMaterialOrTexture = std::numeric_limits<int>::max();

std::string_view trimmed(std::string_view line) {
  if (const auto comment = line.find(';'); comment != std::string_view::npos)
    line = line.substr(0, comment);
  const auto first = line.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return line.substr(first, line.find_last_not_of(blanks) - first + 1);
}

std::vector<std::string_view> wordsOf(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while ((at = line.find_first_not_of(blanks, at)) != std::string_view::npos) {
    // A word that runs to the end of the line finds no blank after it; min turns npos into the
    // line's size.
    const std::size_t end = std::min(line.find_first_of(blanks, at), line.size());
    words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

bool sameWord(std::string_view a, std::string_view b) {
  // The sizes must match first, because std::equal reads as many characters of b as a has. The
  // casts are needed since toupper is undefined for negative char values.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// The file's non-blank lines, comments cut, each with its 1-based line number.
class MeshLines {
 public:
  // Keeps views into `text`, not copies, so the text must outlive this object and the words taken
  // from it.
  MeshLines(std::string_view text, std::string fileName) : file_(std::move(fileName)) {
    int number = 0;
    std::size_t at = 0;
    // The `<=` gives one more pass at the end, which numbers the text after the last newline, even
    // when that is empty.
    while (at <= text.size()) {
      const std::size_t end = std::min(text.find('\n', at), text.size());
      ++number;
      const std::string_view line = trimmed(text.substr(at, end - at));
      if (!line.empty()) lines_.push_back({line, number});
      at = end + 1;
    }
    const bool endsWithNewline = !text.empty() && text.back() == '\n';
    lastLine_ = std::max(1, endsWithNewline ? number - 1 : number);
  }

  bool done() const { return next_ >= lines_.size(); }
  std::string_view peek() const { return done() ? std::string_view{} : lines_[next_].text; }
  // The next line as words; fails with `expected` when the file ends first.
  std::vector<std::string_view> take(std::string_view expected) {
    // The file's last line is named here, since current_ still holds the line taken before, which
    // may lie above trailing blanks or comments.
    if (done()) fail("file ends where " + std::string(expected) + " was expected", lastLine_);
    current_ = lines_[next_].number;
    // Stored lines are never blank, so the result has at least one word and callers may use
    // words[0] unchecked.
    return wordsOf(lines_[next_++].text);
  }
  // For names that may hold blanks: the line comes back whole, with only its comment and outer
  // blanks cut.
  std::string_view takeRaw(std::string_view expected) {
    if (done()) fail("file ends where " + std::string(expected) + " was expected", lastLine_);
    current_ = lines_[next_].number;
    return lines_[next_++].text;
  }

  int currentLine() const { return current_; }
  [[noreturn]] void fail(const std::string& message) const { fail(message, current_); }
  [[noreturn]] void fail(const std::string& message, int line) const {
    throw HostError(message, file_, line);
  }

  // A keyword line "KEY value...": checks the key and the number of values.
  std::vector<std::string_view> keyed(std::string_view key, std::size_t values) {
    std::vector<std::string_view> words = take(key);
    if (!sameWord(words[0], key)) fail("expected " + std::string(key));
    if (words.size() != values + 1)
      fail(std::string(key) + " takes " + std::to_string(values) + " value(s)");
    return words;
  }

  double number(std::string_view word) const {
    double value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // from_chars also reads "inf" and "nan", hence the isfinite test; the test of `end` refuses
    // trailing characters, as in "1.5x".
    if (error != std::errc{} || end != word.data() + word.size() || !std::isfinite(value))
      fail(quotedToken(word) + " is not a finite number");
    return value;
  }
  template <class Int>
  Int integer(std::string_view word, Int max, int base = 10) const {
    Int value = 0;
    // Takes no prefix: with base 16, "ff" gives 255, but "0x10" stops at the x and is refused.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    if (error != std::errc{} || end != word.data() + word.size() || value < 0 || value > max)
      fail(quotedToken(word) + " is not a count or index from 0 to " + std::to_string(max));
    return value;
  }

 private:
  struct Line {
    std::string_view text;
    int number;
  };
  std::string file_;
  std::vector<Line> lines_;
  std::size_t next_ = 0;
  // Line number of the last line taken, 0 before the first; peek does not change it.
  int current_ = 0;
  int lastLine_ = 0;
};

void readVertex(MeshLines& lines, MeshGroup& group, bool first) {
  const std::vector<std::string_view> words = lines.take("a vertex line");
  const std::size_t n = words.size();
  // The count alone tells the columns: 3 is a position, 5 adds u v, 6 adds a normal, 8 adds both.
  // Texture coordinates are therefore the last two values, at 3 and 4 or at 6 and 7.
  if (n != 3 && n != 5 && n != 6 && n != 8)
    lines.fail("a vertex line holds x y z, optionally nx ny nz, optionally u v");
  double values[8] = {};
  for (std::size_t i = 0; i < n; ++i) values[i] = lines.number(words[i]);
  MeshVertex vertex;
  vertex.pos = {values[0], values[1], values[2]};
  const bool normal = n >= 6;
  const bool uv = n == 5 || n == 8;
  if (normal) vertex.normal = {values[3], values[4], values[5]};
  if (uv) {
    vertex.u = values[n - 2];
    vertex.v = values[n - 1];
  }
  // The first vertex settles the group's columns. Later ones must match, because the two flags
  // speak for the whole group and formatMesh writes every vertex by them.
  if (first) {
    group.hasNormals = normal;
    group.hasTexCoords = uv;
  } else if (group.hasNormals != normal || group.hasTexCoords != uv) {
    lines.fail("vertex line with other columns than the group's first");
  }
  group.vertices.push_back(vertex);
}

void readTriangle(MeshLines& lines, MeshGroup& group) {
  const std::vector<std::string_view> words = lines.take("a triangle line");
  if (words.size() != 3) lines.fail("a triangle line holds three vertex indices");
  // Needs at least one vertex, or the subtraction would wrap; readGeometry refuses triangles
  // without vertices before it gets here.
  const auto last = static_cast<std::uint32_t>(group.vertices.size() - 1);
  std::array<std::uint32_t, 3> triangle{};
  for (int i = 0; i < 3; ++i) triangle[i] = lines.integer<std::uint32_t>(words[i], last);
  group.triangles.push_back(triangle);
}

void readGeometry(MeshLines& lines, MeshGroup& group, std::string_view nv, std::string_view nt) {
  // Held to 32 bits because triangles store their vertex indices as uint32_t.
  const auto vertices = lines.integer<std::size_t>(nv, std::numeric_limits<std::uint32_t>::max());
  const auto triangles = lines.integer<std::size_t>(nt, std::numeric_limits<std::uint32_t>::max());
  if (vertices == 0 && triangles > 0) lines.fail("triangles without vertices");
  // Vertices are added as their lines are read, so a count far too large ends in an error at the
  // end of the file, not in a huge allocation up front.
  for (std::size_t i = 0; i < vertices; ++i) readVertex(lines, group, i == 0);
  for (std::size_t i = 0; i < triangles; ++i) readTriangle(lines, group);
}

// One group block; `inherited` is the previous group's material. Returns the line of its
// MATERIAL key (0 when inherited), for the range check once the material list is read.
int readGroup(MeshLines& lines, MeshGroup& group, int inherited) {
  group.material = inherited;
  int materialLine = 0;
  // Keys may come in any order, and a repeated one overrides the earlier. GEOM must come last,
  // since it reads the geometry and ends the group.
  for (;;) {
    const std::vector<std::string_view> words = lines.take("GEOM");
    const std::string_view key = words[0];
    auto values = [&](std::size_t n) {
      if (words.size() != n + 1)
        lines.fail(std::string(key) + " takes " + std::to_string(n) + " value(s)");
    };
    if (sameWord(key, "GEOM")) {
      values(2);
      readGeometry(lines, group, words[1], words[2]);
      return materialLine;
    }
    if (sameWord(key, "LABEL")) {
      values(1);
      group.label = words[1];
    } else if (sameWord(key, "MATERIAL")) {
      values(1);
      group.material = lines.integer<int>(words[1], maxMaterialOrTexture);
      // Must be read before another line is taken, while the cursor still stands on the MATERIAL
      // key.
      materialLine = lines.currentLine();
    } else if (sameWord(key, "TEXTURE")) {
      values(1);
      group.texture = lines.integer<int>(words[1], maxMaterialOrTexture);
    } else if (sameWord(key, "TEXWRAP")) {
      values(1);
      group.texWrap = words[1];
    } else if (sameWord(key, "NONORMAL")) {
      values(0);
      group.noNormal = true;
    } else if (sameWord(key, "FLAG")) {
      values(1);
      group.flags =
          lines.integer<std::uint32_t>(words[1], std::numeric_limits<std::uint32_t>::max(), 16);
    } else {
      lines.fail("unknown group key " + quotedToken(key));
    }
  }
}

MeshColour readColour(MeshLines& lines, double* power) {
  const std::vector<std::string_view> words = lines.take("a colour line");
  // A fifth value is accepted only where the caller passes `power`. With four values *power keeps
  // what it held.
  const bool powered = power != nullptr && words.size() == 5;
  if (words.size() != 4 && !powered) lines.fail("a colour line holds r g b a");
  MeshColour colour{lines.number(words[0]), lines.number(words[1]), lines.number(words[2]),
                    lines.number(words[3])};
  if (powered) *power = lines.number(words[4]);
  return colour;
}

void readMaterials(MeshLines& lines, MeshData& mesh) {
  const auto words = lines.keyed("MATERIALS", 1);
  const auto count = lines.integer<std::size_t>(words[1], maxMaterialOrTexture);
  // The list of names comes first and creates the entries; the blocks then fill them in the same
  // order. A block out of order is refused below, and its name, unlike the keyword, must match in
  // letter case.
  for (std::size_t i = 0; i < count; ++i)
    mesh.materials.emplace_back().name = lines.takeRaw("a material name");
  for (MeshMaterial& material : mesh.materials) {
    const std::vector<std::string_view> head = lines.take("MATERIAL");
    if (head.size() != 2 || !sameWord(head[0], "MATERIAL"))
      lines.fail("expected MATERIAL " + material.name);
    if (head[1] != material.name)
      lines.fail("material block " + quotedToken(head[1]) + " where " + quotedToken(material.name) +
                 " was listed");
    material.diffuse = readColour(lines, nullptr);
    material.ambient = readColour(lines, nullptr);
    material.specular = readColour(lines, &material.specularPower);
    material.emissive = readColour(lines, nullptr);
  }
}

void readTextures(MeshLines& lines, MeshData& mesh) {
  const auto words = lines.keyed("TEXTURES", 1);
  const auto count = lines.integer<std::size_t>(words[1], maxMaterialOrTexture);
  for (std::size_t i = 0; i < count; ++i)
    mesh.textures.emplace_back(lines.takeRaw("a texture file name"));
}

std::string number(double value) {
  char text[32];
  // Gives the shortest text that reads back as the same double, so writing and reading a mesh
  // loses no digits.
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  return error == std::errc{} ? std::string(text, end) : "0";
}

std::string vectorText(const VECTOR3& v) {
  return number(v.x) + " " + number(v.y) + " " + number(v.z);
}

std::string colourText(const MeshColour& c) {
  return number(c.r) + " " + number(c.g) + " " + number(c.b) + " " + number(c.a);
}

void include(MeshBounds& bounds, const VECTOR3& p) {
  // The first point becomes both corners; starting from a zero box would wrongly pull the origin
  // into the bounds.
  if (bounds.empty) {
    bounds = {p, p, false};
    return;
  }
  bounds.min = {std::min(bounds.min.x, p.x), std::min(bounds.min.y, p.y),
                std::min(bounds.min.z, p.z)};
  bounds.max = {std::max(bounds.max.x, p.x), std::max(bounds.max.y, p.y),
                std::max(bounds.max.z, p.z)};
}

}  // namespace

MeshData parseMesh(std::string_view text, const std::string& fileName) {
  MeshLines lines(text, fileName);
  // Compares the words exactly, so unlike the other keywords this one must be in capitals and
  // alone on its line.
  if (lines.take("MSHX1") != std::vector<std::string_view>{"MSHX1"})
    lines.fail("not a mesh file: the first line must be MSHX1");
  const auto groupCount =
      lines.integer<std::size_t>(lines.keyed("GROUPS", 1)[1], maxMaterialOrTexture);
  MeshData mesh;
  std::vector<int> materialLines;  // per group, the line of its MATERIAL key or 0
  for (std::size_t i = 0; i < groupCount; ++i) {
    MeshGroup& group = mesh.groups.emplace_back();
    const int inherited = i == 0 ? 0 : mesh.groups[i - 1].material;
    materialLines.push_back(readGroup(lines, group, inherited));
  }
  // Either list may be absent, but materials must precede textures: a MATERIALS line after the
  // textures is refused as unexpected.
  if (!lines.done() && sameWord(wordsOf(lines.peek())[0], "MATERIALS")) readMaterials(lines, mesh);
  if (!lines.done() && sameWord(wordsOf(lines.peek())[0], "TEXTURES")) readTextures(lines, mesh);
  if (!lines.done()) {
    // Moves the cursor onto the surplus line, so that the error names it and not the one before.
    lines.take("");
    lines.fail("unexpected line after the mesh");
  }
  for (std::size_t i = 0; i < mesh.groups.size(); ++i) {
    const MeshGroup& group = mesh.groups[i];
    // The size itself is allowed: with two materials, 0, 1 and 2 pass and 3 fails. An inherited
    // number fails first at the group that set it, so the line reported is never the 0 of an
    // inheriting group.
    if (static_cast<std::size_t>(group.material) > mesh.materials.size())
      lines.fail("material " + std::to_string(group.material) + " of a list of " +
                     std::to_string(mesh.materials.size()),
                 materialLines[i]);
    // No line is kept for TEXTURE keys, so this error names the group by its index from 0.
    if (static_cast<std::size_t>(group.texture) > mesh.textures.size())
      throw HostError("group " + std::to_string(i) + " uses texture " +
                          std::to_string(group.texture) + " of a list of " +
                          std::to_string(mesh.textures.size()),
                      fileName);
  }
  return mesh;
}

MeshData readMeshFile(const std::filesystem::path& file) {
  // The temporary text lives until parseMesh returns, and the mesh holds its names as strings of
  // its own, so no view is left dangling.
  return parseMesh(readInputFile(file, "the mesh file"), file.string());
}

std::string formatMesh(const MeshData& mesh) {
  std::string out = "MSHX1\nGROUPS " + std::to_string(mesh.groups.size()) + "\n";
  // No group read from a file has material -1, so the first group writes its MATERIAL line even
  // for 0. Groups after it write one only on a change, as the reader inherits the number.
  int previousMaterial = -1;
  for (const MeshGroup& group : mesh.groups) {
    if (!group.label.empty()) out += "LABEL " + group.label + "\n";
    if (group.material != previousMaterial)
      out += "MATERIAL " + std::to_string(group.material) + "\n";
    previousMaterial = group.material;
    if (group.texture != 0) out += "TEXTURE " + std::to_string(group.texture) + "\n";
    if (!group.texWrap.empty()) out += "TEXWRAP " + group.texWrap + "\n";
    if (group.noNormal) out += "NONORMAL\n";
    if (group.flags != 0) {
      // Ample room: 32 bits take at most 8 hexadecimal digits. No prefix is written, since the
      // reader takes none.
      char hex[16];
      const auto end = std::to_chars(hex, hex + sizeof hex, group.flags, 16).ptr;
      out += "FLAG " + std::string(hex, end) + "\n";
    }
    out += "GEOM " + std::to_string(group.vertices.size()) + " " +
           std::to_string(group.triangles.size()) + "\n";
    for (const MeshVertex& v : group.vertices) {
      out += vectorText(v.pos);
      if (group.hasNormals) out += " " + vectorText(v.normal);
      if (group.hasTexCoords) out += " " + number(v.u) + " " + number(v.v);
      out += "\n";
    }
    for (const auto& t : group.triangles)
      out += std::to_string(t[0]) + " " + std::to_string(t[1]) + " " + std::to_string(t[2]) + "\n";
  }
  // Both lists are written even when empty, with a count of 0, which the reader accepts.
  out += "MATERIALS " + std::to_string(mesh.materials.size()) + "\n";
  for (const MeshMaterial& material : mesh.materials) out += material.name + "\n";
  for (const MeshMaterial& material : mesh.materials) {
    out += "MATERIAL " + material.name + "\n";
    out += colourText(material.diffuse) + "\n" + colourText(material.ambient) + "\n";
    // Specular is the one colour written with a fifth value, matching the one place where
    // readMaterials passes a power.
    out += colourText(material.specular) + " " + number(material.specularPower) + "\n";
    out += colourText(material.emissive) + "\n";
  }
  out += "TEXTURES " + std::to_string(mesh.textures.size()) + "\n";
  for (const std::string& texture : mesh.textures) out += texture + "\n";
  return out;
}

std::size_t vertexCount(const MeshData& mesh) {
  std::size_t n = 0;
  for (const MeshGroup& group : mesh.groups) n += group.vertices.size();
  return n;
}

std::size_t triangleCount(const MeshData& mesh) {
  std::size_t n = 0;
  for (const MeshGroup& group : mesh.groups) n += group.triangles.size();
  return n;
}

MeshBounds boundsOf(const MeshGroup& group) {
  MeshBounds bounds;
  for (const MeshVertex& v : group.vertices) include(bounds, v.pos);
  return bounds;
}

MeshBounds boundsOf(const MeshData& mesh) {
  MeshBounds bounds;
  for (const MeshGroup& group : mesh.groups) {
    const MeshBounds b = boundsOf(group);
    // A group without vertices has no corners to offer; including its unset ones would distort the
    // mesh's box.
    if (b.empty) continue;
    // The two opposite corners of a group's box are enough to make the mesh's box cover the whole
    // group.
    include(bounds, b.min);
    include(bounds, b.max);
  }
  return bounds;
}

}  // namespace sim
