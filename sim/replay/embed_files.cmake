# Writes a C++ source that holds files as byte arrays, each exposed as a std::string_view in
# namespace sim::cli::assets. Run with cmake -P:
#   -DOUTPUT=<file.cpp> -DHEADER=<include path> -DFILES=<name>=<path>;<name>=<path>...
set(body "// Generated at build time from the files named below; do not edit.\n")
string(APPEND body "#include \"${HEADER}\"\n\nnamespace sim::cli::assets {\nnamespace {\n")
set(views "")
foreach(entry IN LISTS FILES)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 name)
  list(GET pair 1 path)
  file(READ "${path}" bytes HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${bytes}")
  string(APPEND body "// ${path}\nconstexpr char ${name}Bytes[] = {${bytes}'\\0'};\n")
  string(APPEND views "const std::string_view ${name}{${name}Bytes, sizeof ${name}Bytes - 1};\n")
endforeach()
string(APPEND body "}  // namespace\n\n${views}\n}  // namespace sim::cli::assets\n")
file(WRITE "${OUTPUT}.tmp" "${body}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
