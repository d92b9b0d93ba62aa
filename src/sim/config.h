#pragma once
// Card descriptions for the simulator, from the command line or a file.
//   ADDR[:key=value,...]   on the command line (--card)
//   card ADDR key=value ...  one line per card in a file; # starts a comment
// Keys: type=ti|v|s|r  version=DDD  date=DDMMYYYY  events=d|e  boot
//       silent  no-answer=00|01|12|10  boot-version=N  erase-never
//       drop-ack-once=K  drop-ack-always=K  garbage  high-address  chatty
//       pull-cable-after=K  delay-ack=K  delay-ack-ms=N  double-ack=K  ack-gap-ms=N
#include <string>
#include <vector>

#include "sim/card.h"

namespace velt::sim {

bool ParseCardSpec(const std::string& Spec, CardConfig& Out, std::string& Error);
bool ParseConfigFile(const std::string& Path, std::vector<CardConfig>& Out, std::string& Error);

}  // namespace velt::sim
