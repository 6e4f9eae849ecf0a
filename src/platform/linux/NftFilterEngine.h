#pragma once

// The kill switch's filters as one nftables table of our own, `inet quindle`: what the filtering
// platform does with weights is done here with one chain per weight, visited heaviest first, so
// that the first rule that applies is the heaviest. Every change of a transaction goes to the
// kernel in one `nft -f` run, all or nothing. The table is kernel state: it outlives the process,
// a crash included, until it is removed.

#include "platform/KillSwitch.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quindle::nftvpn {

inline constexpr std::string_view tableName = "quindle";

struct NftRun {
    // -1 when the program could not be run at all.
    int exitCode = -1;
    std::string output;
    std::string error;
};
// Runs nft with these arguments (no shell) and `input` on its standard input.
using NftRunner = std::function<NftRun(const std::vector<std::string>& arguments, const std::string& input)>;

// The script that creates the table with its hooks and weight chains.
std::string tableSkeleton();
// The chain that holds a rule, by direction and weight.
std::string chainOf(const nativevpn::FilterRule& rule);
// The rule's statement: its matches, a counter, its verdict and its key as the comment.
std::string ruleStatement(const nativevpn::FilterRule& rule);
std::string keyText(const nativevpn::FilterKey& key);

// Where each of our rules is: its key, and the chain and handle that delete it. Read from
// `nft -a list table inet quindle`.
struct InstalledRule {
    std::string chain;
    std::string handle;
};
std::map<nativevpn::FilterKey, InstalledRule> parseListing(const std::string& listing);

class NftFilterEngine : public nativevpn::FilterEngine {
public:
    // The error codes it answers, for ErrorText.
    enum Error : std::uint32_t { programMissing = 911, programFailed = 912 };

    explicit NftFilterEngine(NftRunner runner);

    std::uint32_t begin() override;
    std::uint32_t commit() override;
    void abort() override;
    std::uint32_t installOwner() override;
    std::uint32_t removeOwner() override;
    std::uint32_t ownFilters(std::vector<nativevpn::FilterKey>& keys) override;
    std::uint32_t removeFilter(const nativevpn::FilterKey& key) override;
    std::uint32_t addFilter(const nativevpn::FilterRule& rule) override;

    // What nft said about the last failure.
    const std::string& lastError() const { return _lastError; }

private:
    std::uint32_t _read();
    std::uint32_t _failed(const NftRun& run);

    NftRunner _runner;
    bool _tableExists = false;
    std::map<nativevpn::FilterKey, InstalledRule> _installed;
    std::string _script;
    std::string _lastError;
};

} // namespace quindle::nftvpn
