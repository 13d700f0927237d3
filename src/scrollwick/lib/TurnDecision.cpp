/*
 * Turns the options' dates into instants, then settles a conversation in stages: a filter's drop
 * comes first, a missing earlier note makes it new, and otherwise the update times choose between
 * leaving and rewriting. The functions keep no state between calls; what they decide rests on
 * their arguments.
 */
#include "scrollwick/lib/TurnDecision.hpp"

#include "scrollwick/helpers/DateTimeHelper.hpp"
#include "scrollwick/lib/CmdKeep.hpp"

namespace scrollwick::lib {

using openai::chatgpt::types::Conversation;

Selection Selection::of(const CmdKeep& options) {
    using helpers::DateTimeHelper;
    Selection selection;
    selection.skipArchived = options.skipArchived();
    if (const auto after = options.after())
        selection.start = DateTimeHelper::local().zone().startOfDay(*after);
    // The start of this day is itself excluded: after 1 March with before 2 March keeps just the
    // local day 1 March.
    if (const auto before = options.before())
        selection.end = DateTimeHelper::local().zone().startOfDay(*before);
    return selection;
}

bool Selection::drops(const Conversation& conversation) const { return dropping(conversation).has_value(); }

std::optional<NotePlan::Outcome> Selection::dropping(const Conversation& conversation) const {
    // The filters in their order: archived, after, before.
    if (skipArchived && conversation.is_archived) return NotePlan::Outcome::SkippedArchived;
    // Once either bound is set, a conversation without a creation time is dropped.
    if (start) {
        const auto created = conversation.created();
        if (!created || *created < *start) return NotePlan::Outcome::SkippedAfter;
    }
    if (end) {
        const auto created = conversation.created();
        if (!created || *created >= *end) return NotePlan::Outcome::SkippedBefore;
    }
    return std::nullopt;
}

TurnDecision TurnDecision::decide(const Conversation& conversation, const Selection& selection,
                                  const CmdKeep& options, const std::optional<EarlierNote>& earlier,
                                  const std::filesystem::path& defaultPath) {
    TurnDecision decision;
    if (const auto dropped = selection.dropping(conversation)) {
        decision.kind = Kind::Dropped;
        decision.dropped = dropped;
        return decision;
    }
    if (!earlier) {
        decision.kind = Kind::New;
        decision.notePath = defaultPath;
        return decision;
    }
    // Rewritten in place, wherever the user has moved it and whatever it is called now.
    decision.notePath = earlier->note->path();
    // Forcing skips only this comparison; filtered conversations have already returned as dropped.
    decision.kind =
        !options.force() && isUpToDate(earlier->updated, conversation) ? Kind::UpToDate : Kind::Rewrite;
    return decision;
}

bool TurnDecision::isUpToDate(const std::optional<openai::chatgpt::types::Instant>& stored,
                              const Conversation& conversation) {
    // Without an update time the creation time stands in. If both are missing, or the note stores
    // none, the answer is false and the note is rewritten. Equal times count as current: stored
    // 10:00 against 10:00 stays, against 10:01 is rewritten.
    auto updated = conversation.updated();
    if (!updated) updated = conversation.created();
    return stored && updated && *stored >= *updated;
}

}  // namespace scrollwick::lib
