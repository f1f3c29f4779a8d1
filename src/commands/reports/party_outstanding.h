// get_party_outstanding: the outstanding of the parties a screen shows,
// without reading every open bill of the company.
#pragma once

namespace korva {

}  // namespace korva
