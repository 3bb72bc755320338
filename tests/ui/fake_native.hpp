// A native side for page tests: answers each command from a table the test sets, records every
// call, and opens the manual window and broadcasts the theme the way the program does.
#pragma once

#include "app/command_call.hpp"
#include "app/commands.hpp"
#include "shell/shell_handlers.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace velquor::testing {

struct FakeAnswer {
    bool ok = true;
    nlohmann::json value; // the result, or the rejection's error text

    static FakeAnswer fail(std::string error) { return {false, std::move(error)}; }
};

struct FakeNative {
    struct Call {
        std::string name;
        nlohmann::json args;
    };

    std::map<std::string, FakeAnswer, std::less<>> answers;
    std::vector<Call> calls;

    // Every call of `name`, in order.
    std::vector<nlohmann::json> calls_of(std::string_view name) const {
        std::vector<nlohmann::json> found;
        for (const Call& call : calls) {
            if (call.name == name) {
                found.push_back(call.args);
            }
        }
        return found;
    }

    // Handlers for a shell whose only native side is this one.
    ShellHandlers shell_handlers() {
        ShellHandlers handlers;
        handlers.command = handler();
        return handlers;
    }

    std::function<bool(CommandCall&)> handler() {
        return [this](CommandCall& call) {
            calls.push_back({call.name, call.args});
            if (auto it = answers.find(call.name); it != answers.end()) {
                const FakeAnswer& answer = it->second;
                answer.ok ? call.resolve(answer.value.dump()) : call.reject(answer.value.dump());
                return true;
            }
            if (call.name == "open_manual") {
                auto opened = open_manual(*call.app);
                opened ? call.resolve("null") : call.reject(nlohmann::json(opened.error()).dump());
                return true;
            }
            if (call.name == "broadcast_theme") {
                broadcast_theme(*call.app, call.args.at("light").get<bool>());
                call.resolve("null");
                return true;
            }
            return false;
        };
    }
};

} // namespace velquor::testing
