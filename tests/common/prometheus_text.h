// A strict reader of the Prometheus text exposition format, for the tests of /metrics: every
// line is a well-formed comment or sample, each family's type comes before its samples, and a
// histogram's buckets rise to its count.
#pragma once

#include <map>
#include <optional>
#include <string>

struct PrometheusText
{
    // Sample values by name and labels exactly as written, e.g. `x_bucket{le="0.5"}`.
    std::map<std::string, double> samples;
    std::map<std::string, std::string> types; // by family name
};

// Nothing, with the reason in error, when the text breaks the format.
std::optional<PrometheusText> ParsePrometheusText(const std::string& text, std::string& error);
