/*
 * Holds the output files of one run and keeps any two from naming one file. Each output or stream
 * is checked by identity against those named before; commit then takes all files through finishing
 * and publishing in stages.
 */
#include "sim/runtime/output_set.h"

#include <sys/stat.h>

#include "sim/runtime/host_error.h"
#include "sim/runtime/signal_cleanup.h"

namespace sim {

void OutputSet::refuseShared(const Named& candidate) const {
  for (const Named& named : names_)
    if (named.identity == candidate.identity && !(named.shareable && candidate.shareable) &&
        !(named.stream && candidate.stream))
      throw HostError(named.option + " and " + candidate.option + " name the same file",
                      named.target.empty() ? candidate.target : named.target);
}

OutputFile& OutputSet::add(const std::string& option, const std::filesystem::path& target) {
  auto file = std::make_unique<OutputFile>(target);
  const Named named{option, target.string(), file->identity(), file->isCharacterDevice()};
  // On a refusal the new file is still owned by this function, so its temporary is dropped as the
  // exception leaves.
  refuseShared(named);
  names_.push_back(named);
  files_.push_back(std::move(file));
  return *files_.back();
}

void OutputSet::guardStream(int fd, const std::string& name) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return;
  const Named stream{name, {}, {info.st_dev, info.st_ino, {}}, false, true};
  refuseShared(stream);
  names_.push_back(stream);
}

void OutputSet::commit() {
  // Write errors such as a full disk mostly show here, while no target is changed yet.
  for (const auto& file : files_) file->finish();
  for (const auto& file : files_)
    if (file->writesThrough()) file->publish();
  SignalHold hold;  // an interruption waits until every target is replaced
  // Files written through were published above, and for them this call does nothing.
  for (const auto& file : files_) file->publish();
}

}  // namespace sim
