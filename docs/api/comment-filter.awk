# Doxygen input filter: reads a public header's plain // comments as its
# documentation, so the headers keep their own comment style.
#
# - The comment that opens the file (before its first line of code) becomes
#   the file's description and, when the file declares a class named after
#   it, that class's description, placed just before the class.
# - A comment on lines of its own documents the declaration that follows it;
#   one after a declaration's ";" or "," documents that declaration.
# - Comments inside inline function bodies stay plain comments.
# The output keeps every line of code as it was.

function basename_of(path,    name) {
    name = path
    sub(/.*\//, "", name)
    sub(/\.[^.]*$/, "", name)
    return name
}

# A comment's text as Doxygen reads it literally: outside `code` spans and
# "quoted text" (which Doxygen leaves alone) the characters it would take
# for commands, links or HTML are escaped.
function literal(text,    out, i, c, code, quoted) {
    out = ""
    code = 0
    quoted = 0
    for (i = 1; i <= length(text); i++) {
        c = substr(text, i, 1)
        if (c == "`" && !quoted) code = !code
        else if (c == "\"" && !code) quoted = !quoted
        else if (!code && !quoted && (c == "\\" || c == "#" || c == "@" || c == "<" || c == ">" || c == "&")) c = "\\" c
        out = out c
    }
    return out
}

# One comment line as documentation. A line indented past the comment's
# own text after an empty one starts an example, which Markdown wants
# indented by four.
function documented(text, prefix) {
    if (text ~ /^[ \t]*$/) {
        example = 1
        return prefix
    }
    if (example && text ~ /^  /) return prefix "  " text
    example = 0
    return prefix literal(text)
}

{ line[NR] = $0 }

END {
    name = basename_of(FILENAME)
    # The opening comment.
    opening = 0
    for (i = 1; i <= NR && line[i] ~ /^\/\//; i++) opening = i
    print "/// \\file"
    example = 0
    for (i = 1; i <= opening; i++) {
        text = line[i]
        sub(/^\/\/ ?/, "", text)
        opened[i] = text
        print documented(text, "/// ")
    }
    # The class named after the file, where its declaration begins (with its
    # template line, if any).
    target = 0
    for (i = opening + 1; i <= NR; i++) {
        if (line[i] ~ ("^(class|struct) ([A-Z_]+_API )?" name "( |$|\\{|:)") && line[i] !~ /;[ \t]*$/) {
            target = i
            if (i > 1 && line[i - 1] ~ /^template[ \t]*</) target = i - 1
            # Before the comment that the class has of its own, if any.
            while (target > opening + 1 && line[target - 1] ~ /^\/\//) target--
            break
        }
    }
    # Depth of braces, and the depth at which each open function body began,
    # so that comments in bodies are left alone.
    depth = 0
    body = -1
    for (i = opening + 1; i <= NR; i++) {
        text = line[i]
        if (i == target) {
            example = 0
            for (j = 1; j <= opening; j++) print documented(opened[j], "/// ")
        }
        if (body < 0 && text ~ /^[ \t]*\/\//) {
            indent = text
            sub(/\/\/.*/, "", indent)
            sub(/^[ \t]*\/\/ ?/, "", text)
            if (!incomment) example = 0
            text = documented(text, indent "/// ")
            incomment = 1
        } else {
            incomment = 0
            if (body < 0 && text ~ /[;,][ \t]+\/\/ / && text !~ /"/) {
                comment = text
                sub(/^.*[;,][ \t]+\/\/ /, "", comment)
                sub(/[ \t]+\/\/ .*$/, "", text)
                text = text " ///< " literal(comment)
            }
        }
        print text
        # Braces outside comments and string literals decide the depth.
        code = line[i]
        sub(/\/\/.*/, "", code)
        gsub(/"([^"\\]|\\.)*"/, "", code)
        gsub(/'([^'\\]|\\.)*'/, "", code)
        opens = gsub(/\{/, "{", code)
        closes = gsub(/\}/, "}", code)
        if (body < 0 && opens > closes && code !~ /(^|[ \t])(class|struct|union|enum|namespace)([ \t]|$)/ \
            && code ~ /\)/) {
            body = depth
        }
        depth += opens - closes
        if (body >= 0 && depth <= body) body = -1
    }
}
