// A strict reader of the Prometheus text exposition format, for the tests of /metrics: every
// line is a well-formed comment or sample, each family's type comes before its samples, and a
// histogram's buckets rise to its count.
#include "prometheus_text.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <set>
#include <sstream>
#include <vector>

namespace
{
// Reads the text line by line into a Reader, which sends lines starting with # to Comment and all
// others to Sample. Comment records each family's type, and Sample uses those types to assign a
// sample to its family and passes histogram buckets on to Bucket. Once all lines are read,
// Histograms checks each histogram as a whole. The first failure stores its reason through Fail
// and ends the parse without a result.
const std::set<std::string> TYPES = {"counter", "gauge", "histogram", "summary", "untyped"};
const char* const HISTOGRAM_SUFFIXES[] = {"_bucket", "_sum", "_count"};

bool IsNameStart(char c)
{
    // The cast matters because isalpha is undefined for negative char values, which bytes above
    // 127 can be.
    return isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':';
}

bool IsName(const std::string& name)
{
    if (name.empty() || !IsNameStart(name[0])) return false;
    for (const char c : name)
        if (!IsNameStart(c) && !isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

// The three special words are matched exactly before strtod is tried. A number must use up the
// whole text, so "1.5x" fails, and so does an empty text.
bool ParseValue(const std::string& text, double& value)
{
    if (text == "+Inf" || text == "-Inf" || text == "NaN")
    {
        value = text == "NaN" ? NAN : (text[0] == '-' ? -INFINITY : INFINITY);
        return true;
    }
    char* end = nullptr;
    value = strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0';
}

// `{name="value",...}` from at; the label values by name, or false.
bool ParseLabels(const std::string& line, size_t& at, std::map<std::string, std::string>& labels)
{
    ++at; // '{'
    while (at < line.size() && line[at] != '}')
    {
        const size_t equals = line.find('=', at);
        if (equals == std::string::npos || equals + 1 >= line.size() || line[equals + 1] != '"')
            return false;
        const std::string name = line.substr(at, equals - at);
        if (!IsName(name) || labels.count(name)) return false;
        std::string value;
        size_t i = equals + 2;
        for (; i < line.size() && line[i] != '"'; ++i)
        {
            // A backslash must be followed by a backslash, a quote or n, which becomes a line
            // feed; any other escape fails. An escaped quote is consumed here and so does not end
            // the value.
            if (line[i] != '\\')
                value += line[i];
            else if (++i < line.size() && (line[i] == '\\' || line[i] == '"' || line[i] == 'n'))
                value += line[i] == 'n' ? '\n' : line[i];
            else
                return false;
        }
        if (i >= line.size()) return false;
        labels[name] = value;
        at = i + 1;
        // The comma is optional after the last label, so a trailing one before the brace is
        // accepted.
        if (at < line.size() && line[at] == ',') ++at;
    }
    if (at >= line.size()) return false;
    ++at; // '}'
    return true;
}

// The family a sample belongs to: its name, less a histogram's suffix when the family is one.
std::string FamilyOf(const std::string& name, const std::map<std::string, std::string>& types)
{
    for (const char* suffix : HISTOGRAM_SUFFIXES)
    {
        const std::string s = suffix;
        if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0)
        {
            const std::string base = name.substr(0, name.size() - s.size());
            const auto type = types.find(base);
            // With x declared a histogram, x_count belongs to x. Without such a declaration
            // x_count is a family of its own, so a counter may have a name ending that way.
            if (type != types.end() && type->second == "histogram") return base;
        }
    }
    return name;
}

struct Reader
{
    PrometheusText text;
    std::set<std::string> sampled; // families whose samples began
    std::string error;
    // Per histogram: its buckets in order, as (bound, count).
    std::map<std::string, std::vector<std::pair<double, double>>> buckets;

    bool Comment(const std::string& line)
    {
        std::istringstream words(line);
        std::string hash, keyword, name;
        words >> hash >> keyword >> name;
        if (keyword != "HELP" && keyword != "TYPE") return true; // a plain comment
        if (!IsName(name)) return Fail("bad family name in: " + line);
        if (keyword == "HELP") return true;
        std::string type, rest;
        words >> type;
        // The second read succeeds only when a further word follows the type, which makes the line
        // malformed.
        if (!TYPES.count(type) || (words >> rest)) return Fail("bad type in: " + line);
        // Sample fills sampled as it goes, which is how a type line that comes after its family's
        // samples is noticed.
        if (text.types.count(name) || sampled.count(name))
            return Fail("type given twice or after the samples: " + name);
        text.types[name] = type;
        return true;
    }

    bool Sample(const std::string& line)
    {
        size_t at = 0;
        while (at < line.size() && line[at] != '{' && line[at] != ' ')
            ++at;
        const std::string name = line.substr(0, at);
        if (!IsName(name)) return Fail("bad sample name in: " + line);
        std::map<std::string, std::string> labels;
        if (at < line.size() && line[at] == '{' && !ParseLabels(line, at, labels))
            return Fail("bad labels in: " + line);
        if (at >= line.size() || line[at] != ' ') return Fail("no value in: " + line);
        std::istringstream rest(line.substr(at + 1));
        std::string valueText, timestamp, extra;
        // A timestamp may follow the value, but a third word is an error. A missing value leaves
        // valueText empty, which ParseValue rejects.
        rest >> valueText >> timestamp >> extra;
        double value = 0;
        if (!ParseValue(valueText, value) || !extra.empty()) return Fail("bad value in: " + line);
        // ParseLabels has moved at past the labels, so the key is the name with its label text as
        // written, while name holds the bare name.
        const std::string key = line.substr(0, at);
        if (text.samples.count(key)) return Fail("sample given twice: " + key);
        text.samples[key] = value;
        const std::string family = FamilyOf(name, text.types);
        sampled.insert(family);
        if (family != name && name == family + "_bucket") return Bucket(family, labels, value);
        return true;
    }

    bool Bucket(const std::string& family, const std::map<std::string, std::string>& labels,
                double count)
    {
        const auto le = labels.find("le");
        double bound = 0;
        if (le == labels.end() || !ParseValue(le->second, bound))
            return Fail("bucket without a bound in " + family);
        std::vector<std::pair<double, double>>& seen = buckets[family];
        // Bounds must strictly increase, while counts may stay equal: after (0.1, 3), the bucket
        // (0.5, 3) passes, but (0.1, 4) and (0.5, 2) both fail.
        if (!seen.empty() && (bound <= seen.back().first || count < seen.back().second))
            return Fail("buckets of " + family + " do not rise");
        seen.emplace_back(bound, count);
        return true;
    }

    // Runs after the last line, because the sum and count may come after the buckets. Both are
    // looked up by bare name, without labels. The last bucket must have an infinite bound and the
    // same count as the _count sample, since it covers every observation.
    bool Histograms()
    {
        for (const auto& [family, type] : text.types)
        {
            if (type != "histogram") continue;
            const auto count = text.samples.find(family + "_count");
            // Creates an empty list for a histogram that had no buckets, which the check below
            // then rejects.
            const std::vector<std::pair<double, double>>& seen = buckets[family];
            if (count == text.samples.end() || !text.samples.count(family + "_sum") ||
                seen.empty() || !std::isinf(seen.back().first) ||
                seen.back().second != count->second)
                return Fail("histogram " + family + " lacks its +Inf bucket, sum or count");
        }
        return true;
    }

    // Returns false so that a check can store its reason and fail in a single return statement.
    bool Fail(const std::string& why)
    {
        error = why;
        return false;
    }
};
} // namespace

std::optional<PrometheusText> ParsePrometheusText(const std::string& text, std::string& error)
{
    Reader reader;
    // The format ends every line with a line feed, and getline would hide a missing one, so it is
    // checked beforehand. An empty text passes and gives an empty result.
    if (!text.empty() && text.back() != '\n')
    {
        error = "the last line has no line feed";
        return std::nullopt;
    }
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line))
    {
        if (line.empty()) continue;
        const bool ok = line[0] == '#' ? reader.Comment(line) : reader.Sample(line);
        if (!ok)
        {
            error = reader.error;
            return std::nullopt;
        }
    }
    if (!reader.Histograms())
    {
        error = reader.error;
        return std::nullopt;
    }
    return reader.text;
}
