/*
 * Builds qm47ctl's bash completion script as one string from the option and command tables, so the
 * script follows them when they change. The script's first case completes an option's argument
 * from the previous word. A loop then walks the earlier words to find the mode (run, capture or an
 * address) and the command. The rest offers the options that mode and command take, or else
 * operands. The helpers turn table entries into case patterns and word lists.
 */
#include "ctl/bash_completion.h"

#include <set>

#include "ctl/capture_command.h"
#include "ctl/option_table.h"

namespace ctl {

namespace {

// Every option name: global ones and each command's own.
std::vector<const OptionEntry*> everyOption() {
    std::vector<const OptionEntry*> all;
    for (const OptionEntry& option : globalOptions()) {
        all.push_back(&option);
    }
    for (const CommandEntry& command : commandEntries()) {
        for (const OptionEntry& option : command.options) {
            all.push_back(&option);
        }
    }
    return all;
}

// "a | b | c" for a `case` pattern, each name once; empty when there is none.
std::string casePattern(const std::vector<const OptionEntry*>& options,
                        bool (*wanted)(const OptionEntry&)) {
    // Both the short and the long name are tried; an entry without a short name adds only its long
    // one.
    std::set<std::string> seen;
    std::string pattern;
    for (const OptionEntry* option : options) {
        for (const std::string_view name : {option->shortName, option->name}) {
            if (!name.empty() && wanted(*option) && seen.insert(std::string(name)).second) {
                pattern += (pattern.empty() ? "" : " | ") + std::string(name);
            }
        }
    }
    return pattern;
}

std::string words(const std::vector<const OptionEntry*>& options) {
    std::string list;
    for (const OptionEntry* option : options) {
        list += (list.empty() ? "" : " ") + std::string(option->name);
    }
    return list;
}

std::vector<const OptionEntry*> globalsOn(unsigned place) {
    std::vector<const OptionEntry*> list;
    for (const OptionEntry& option : globalOptions()) {
        // places is a bitmask, so one option can belong to several positions.
        if ((option.places & place) != 0) {
            list.push_back(&option);
        }
    }
    return list;
}

}  // namespace

std::string bashCompletion() {
    const auto all = everyOption();
    std::string script =
        "# bash completion for qm47ctl                              -*- shell-script -*-\n"
        "# Made from qm47ctl's option table when qm47ctl is built.\n"
        "\n"
        "_qm47ctl() {\n"
        "    local cur prev words cword\n"
        "    _init_completion || return\n"
        "\n"
        "    case $prev in\n";
    // Options taking an argument fall into three patterns. Durations get sample values and files
    // get _filedir. The rest return with no reply, so no option name is offered where a value
    // belongs.
    const std::string durations = casePattern(
        all, [](const OptionEntry& o) { return o.completion == CompletionHint::Duration; });
    const std::string files =
        casePattern(all, [](const OptionEntry& o) { return o.completion == CompletionHint::File; });
    const std::string others = casePattern(all, [](const OptionEntry& o) {
        return !o.argument.empty() && o.completion == CompletionHint::None;
    });
    script += "        " + durations +
              ")\n"
              "            COMPREPLY=($(compgen -W '250ms 500ms 1s 2s 5s 10s' -- \"$cur\"))\n"
              "            return\n"
              "            ;;\n"
              "        " +
              files +
              ")\n"
              "            _filedir\n"
              "            return\n"
              "            ;;\n"
              "        " +
              others +
              ")\n"
              "            return\n"
              "            ;;\n"
              "    esac\n"
              "\n";

    std::string commands;
    for (const CommandEntry& command : commandEntries()) {
        commands += (commands.empty() ? "" : " ") + std::string(command.word);
    }
    // This pattern is every option with an argument, whatever its hint. In the word scan, the word
    // after such an option is skipped, so a value is never taken for the mode or a command.
    const std::string valued =
        casePattern(all, [](const OptionEntry& o) { return !o.argument.empty(); });
    // In the scan, the first non-option word picks the mode. After an address, a later word found
    // in the space-padded command list becomes the command, the last such word winning. After
    // "--", every word counts as an operand.
    script +=
        "    # The first word that is no option is run, capture or the address; commands follow "
        "it.\n"
        "    local commands='" +
        commands +
        "'\n"
        "    local i mode='' command='' ended=''\n"
        "    for ((i = 1; i < cword; i++)); do\n"
        "        if [[ -z $ended ]]; then\n"
        "            case ${words[i]} in\n"
        "                --) ended=1; continue ;;\n"
        "                " +
        valued +
        ")\n"
        "                    ((i++))\n"
        "                    continue\n"
        "                    ;;\n"
        "                -?*) continue ;;\n"
        "            esac\n"
        "        fi\n"
        "        if [[ -z $mode ]]; then\n"
        "            case ${words[i]} in\n"
        "                run | capture) mode=${words[i]} ;;\n"
        "                *) mode=address ;;\n"
        "            esac\n"
        "        elif [[ $mode == address && \" $commands \" == *\" ${words[i]} \"* ]]; then\n"
        "            command=${words[i]}\n"
        "        fi\n"
        "    done\n"
        "\n"
        "    if [[ $cur == -* && -z $ended ]]; then\n"
        "        local options\n"
        "        case $mode in\n"
        "            capture) options='" +
        [] {
            // Capture mode offers --help and its form options, not the globals. Run, address and
            // the place before any mode use the globals filtered by where they apply.
            std::string names = "--help";
            for (const OptionEntry& option : captureOptions()) {
                names += " " + std::string(option.name);
            }
            return names;
        }() +
        "' ;;\n"
        "            run) options='" +
        words(globalsOn(kOnRun)) +
        "' ;;\n"
        "            address) options='" +
        words(globalsOn(kOnLine)) +
        "' ;;\n"
        "            *) options='" +
        words(globalsOn(kAnywhere)) +
        "' ;;\n"
        "        esac\n"
        "        case $command in\n";
    for (const CommandEntry& command : commandEntries()) {
        if (command.options.empty()) {
            continue;
        }
        std::vector<const OptionEntry*> own;
        for (const OptionEntry& option : command.options) {
            own.push_back(&option);
        }
        // Each command with options of its own adds them to the mode's list. The leading space in
        // "options+=' " keeps the last global name and the first added one apart.
        script +=
            "            " + std::string(command.word) + ") options+=' " + words(own) + "' ;;\n";
    }
    script +=
        "        esac\n"
        "        COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
        "        return\n"
        "    fi\n"
        "    case $mode in\n"
        "        run | capture) _filedir ;;\n"
        "        address)\n";
    for (const CommandEntry& command : commandEntries()) {
        // Only commands with a fixed set of second-operand words get a branch; for the others, the
        // reply falls through to the command list.
        if (command.secondOperandWords.empty()) {
            continue;
        }
        // The first operand stands just before: the word after the command.
        script += "            if [[ $command == " + std::string(command.word) +
                  " && ${words[cword - 2]} == " + std::string(command.word) +
                  " ]]; then\n"
                  "                COMPREPLY=($(compgen -W '" +
                  std::string(command.secondOperandWords) +
                  "' -- \"$cur\"))\n"
                  "                return\n"
                  "            fi\n";
    }
    // With no mode yet, only run and capture are offered, since an address cannot be guessed. The
    // trailing && runs complete only if the function definition succeeded.
    script +=
        "            COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\"))\n"
        "            ;;\n"
        "        *) COMPREPLY=($(compgen -W 'run capture' -- \"$cur\")) ;;\n"
        "    esac\n"
        "} &&\n"
        "    complete -F _qm47ctl qm47ctl\n";
    return script;
}

}  // namespace ctl
