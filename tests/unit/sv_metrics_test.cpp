// Monitoring's view of a snapshot: /metrics as strict Prometheus text with the tic times as a
// histogram and a map name that cannot break a label, and /status with the seconds played.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "child_checks.h"
#include "prometheus_text.h"
#include "sv_metrics.h"
#include "sv_snapshot.h"

namespace
{
// The metrics and status tests share this fixture. Clients (3) and players (2) differ, so an
// exporter that mixed up the two counts would fail.
ServerSnapshot Busy()
{
    ServerSnapshot snapshot;
    // A quote, a backslash, a newline and a byte that is not valid UTF-8 on its own. The metrics
    // test expects the first three escaped in the label and the last replaced by a question mark.
    snapshot.status.mapname = "M\"A\\P\n\xff";
    snapshot.status.maxplayers = 8;
    snapshot.status.players = 2;
    snapshot.status.roster = {{"one", 1, 20, 4, 0, 0, 1}, {"two", 0, 30, 4, 0, 0, 0}};
    // Runs parallel to the roster by index: 75 seconds belong to "one" and 5 to "two".
    snapshot.secondsConnected = {75, 5};
    snapshot.tics = 350;
    // Each bucket counts only its own interval, and 340 + 9 + 1 must equal the count of 350. The
    // exported buckets are cumulative, so the expected values climb from 340 to 349 at 0.0286 and
    // reach 350 only at +Inf.
    snapshot.ticTimes.buckets[0] = 340;
    snapshot.ticTimes.buckets[6] = 9;
    snapshot.ticTimes.buckets.back() = 1;
    snapshot.ticTimes.count = 350;
    snapshot.ticTimes.seconds = 0.75;
    snapshot.clients = 3;
    snapshot.traffic = {10, 1000, 20, 4000};
    snapshot.queries = {5, 500, 2};
    snapshot.decodeErrors = 1;
    return snapshot;
}

TEST(MetricsTextTest, EveryFamilyIsWellFormedWithItsValue)
{
    const std::string text = SV_MetricsText(Busy());
    std::string error;
    const std::optional<PrometheusText> parsed = ParsePrometheusText(text, error);
    ASSERT_TRUE(parsed.has_value()) << error << "\n" << text;
    const std::pair<const char*, double> expected[] = {
        {"tovrik_tics_total", 350},
        {"tovrik_clients", 3},
        {"tovrik_players", 2},
        {"tovrik_max_players", 8},
        {"tovrik_datagrams_received_total", 10},
        {"tovrik_received_bytes_total", 1000},
        {"tovrik_datagrams_sent_total", 20},
        {"tovrik_sent_bytes_total", 4000},
        {"tovrik_status_replies_sent_total", 5},
        {"tovrik_status_replies_dropped_total", 2},
        {"tovrik_decode_errors_total", 1},
        {"tovrik_tic_duration_seconds_bucket{le=\"0.0005\"}", 340},
        {"tovrik_tic_duration_seconds_bucket{le=\"0.02\"}", 340},
        {"tovrik_tic_duration_seconds_bucket{le=\"0.0286\"}", 349},
        {"tovrik_tic_duration_seconds_bucket{le=\"0.25\"}", 349},
        {"tovrik_tic_duration_seconds_bucket{le=\"+Inf\"}", 350},
        {"tovrik_tic_duration_seconds_sum", 0.75},
        {"tovrik_tic_duration_seconds_count", 350},
        {"tovrik_map_info{map=\"M\\\"A\\\\P\\n?\"}", 1},
    };
    for (const auto& [key, value] : expected)
    {
        SCOPED_TRACE(key);
        // Stops here on a missing sample, because at() on the next line would throw instead of
        // showing the text.
        ASSERT_TRUE(parsed->samples.count(key)) << text;
        EXPECT_DOUBLE_EQ(parsed->samples.at(key), value);
    }
    // Types are declared once per family, so the lookup key has no _bucket, _sum or _count suffix.
    EXPECT_EQ(parsed->types.at("tovrik_tic_duration_seconds"), "histogram");
    EXPECT_EQ(parsed->types.at("tovrik_tics_total"), "counter");
    EXPECT_EQ(parsed->types.at("tovrik_players"), "gauge");
}

TEST(StatusJsonTest, PlayersCarryTheirSecondsOnTheServer)
{
    const nlohmann::json json = nlohmann::json::parse(SV_StatusJsonText(Busy()));
    // Must be fatal: indexing a const JSON array past its end is undefined.
    ASSERT_EQ(json["players"].size(), 2u);
    EXPECT_EQ(json["players"][0]["name"], "one");
    EXPECT_EQ(json["players"][0]["seconds"], 75);
    EXPECT_EQ(json["players"][1]["ping"], 30);
    EXPECT_EQ(json["players"][1]["seconds"], 5);
    EXPECT_EQ(json["clients"], 3);
    EXPECT_EQ(json["tics"], 350);
}

TEST(SnapshotTest, TicTimesLandInTheirBucketsAndOnlyPublishedCopiesAreSeen)
{
    ExpectChildPasses(
        []
        {
            ServerSnapshot seen;
            EXPECT_FALSE(SV_LatestSnapshot(seen)) << "nothing before the first publication";
            ServerSnapshot before;
            // The checks below compare against this baseline, so they hold whatever the totals
            // were before.
            SV_GatherSnapshot(before);
            // The start time is in nanoseconds. Moving it back before passing it to SV_TicEnded
            // imitates a long tic without sleeping.
            const uint64_t now = SV_TicStarted();
            SV_TicEnded(now);                    // well under the first bound
            SV_TicEnded(now - 30'000'000);       // 30 ms: past the budget, under 0.05
            SV_TicEnded(now - 2'000'000'000ull); // above every bound
            ServerSnapshot after;
            SV_GatherSnapshot(after);
            EXPECT_EQ(after.ticTimes.count, before.ticTimes.count + 3);
            EXPECT_EQ(after.ticTimes.buckets[0], before.ticTimes.buckets[0] + 1);
            // 30 ms lies above bucket 6's bound of 0.0286.
            EXPECT_EQ(after.ticTimes.buckets[7], before.ticTimes.buckets[7] + 1);
            EXPECT_EQ(after.ticTimes.buckets.back(), before.ticTimes.buckets.back() + 1);
            // The faked durations alone add 0.03 + 2 seconds; real time elapsed since the start
            // can only add to that, hence a lower bound.
            EXPECT_GE(after.ticTimes.seconds - before.ticTimes.seconds, 2.03);

            SV_PublishSnapshot(after);
            // The object read into is separate from the one gathered, so the count checked next
            // must have come through the publication.
            ASSERT_TRUE(SV_LatestSnapshot(seen));
            EXPECT_EQ(seen.ticTimes.count, before.ticTimes.count + 3);
        });
}
} // namespace
