#!/usr/bin/python3
"""Independent reckoning of agent usage over a folder of Claude Code and Codex logs.

Written apart from the C++ engine, from the log formats alone, so that the engine's sums can be
checked against it. Prints one JSON object. Usage:
  agent_usage_expected.py ROOT NOW READ_NOW ZONE [LIVE_CLAUDE_FILE LIVE_CODEX_FILE]
ROOT holds .claude/projects, .claude.json, work-claude/projects, work-claude/.claude.json and
.codex/sessions; NOW is the time of the read-out and READ_NOW the time of the initial read (both
seconds since 1970, UTC); ZONE is the user's time zone.
"""
import datetime as dt
import json
import os
import re
import sys
from zoneinfo import ZoneInfo

UTC = dt.timezone.utc
ISO = re.compile(r"^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d*))?(Z|[+-]\d{2}:\d{2})$")


def parse_date(value):
    if not isinstance(value, str):
        return None
    m = ISO.match(value)
    if not m:
        return None
    y, mo, d, h, mi, s, frac, zone = m.groups()
    try:
        base = dt.datetime(int(y), int(mo), int(d), int(h), int(mi), int(s), tzinfo=UTC)
    except ValueError:
        return None
    ms = int((frac or "").ljust(3, "0")[:3])
    if zone != "Z":
        sign = 1 if zone[0] == "+" else -1
        hours, minutes = int(zone[1:3]), int(zone[4:6])
        if hours > 23 or minutes > 59:
            return None
        base -= sign * dt.timedelta(hours=hours, minutes=minutes)
    return base + dt.timedelta(milliseconds=ms)


def count(obj, key):
    v = obj.get(key) if isinstance(obj, dict) else None
    if isinstance(v, bool) or not isinstance(v, (int, float)):
        return 0
    return int(v)


def lines(path):
    with open(path, "rb") as f:
        data = f.read()
    complete = data[: data.rfind(b"\n") + 1] if b"\n" in data else b""
    for raw in complete.split(b"\n"):
        if not raw.strip():
            continue
        try:
            obj = json.loads(raw)
        except ValueError:
            continue
        if isinstance(obj, dict):
            yield obj


def log_files(root, cutoff):
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for name in files:
            path = os.path.join(folder, name)
            if name.startswith(".") or not name.endswith(".jsonl") or os.path.islink(path):
                continue
            mtime = dt.datetime.fromtimestamp(os.stat(path).st_mtime, UTC)
            if os.path.isfile(path) and mtime >= cutoff:
                found.append((mtime, path))
    return [p for _, p in sorted(found)]


def main():
    root, now, read_now, zone = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), ZoneInfo(sys.argv[4])
    now = dt.datetime.fromtimestamp(now, UTC)
    read_now = dt.datetime.fromtimestamp(read_now, UTC)
    cutoff = now - dt.timedelta(seconds=691200)
    accounts = {
        "claude:default": ("claude", os.path.join(root, ".claude/projects"), os.path.join(root, ".claude.json")),
        "claude:" + os.path.join(root, "work-claude"): ("claude", os.path.join(root, "work-claude/projects"),
                                                        os.path.join(root, "work-claude/.claude.json")),
        "codex:default": ("codex", os.path.join(root, ".codex/sessions"), None),
    }
    records = []  # (date, kind, account, [input, output, cacheRead, cacheWrite])
    claude = {}
    codex_limits, codex_plan = {}, None
    scan_cutoff = read_now - dt.timedelta(seconds=691200)
    for account, (kind, folder, _) in accounts.items():
        for path in log_files(folder, scan_cutoff):
            total = None
            for line in lines(path):
                t = parse_date(line.get("timestamp")) or read_now
                if kind == "claude":
                    msg = line.get("message")
                    if line.get("type") != "assistant" or not isinstance(msg, dict) or not isinstance(msg.get("usage"), dict):
                        continue
                    mid = msg.get("id") if isinstance(msg.get("id"), str) else ""
                    rid = line.get("requestId") if isinstance(line.get("requestId"), str) else ""
                    if not mid and not rid:
                        continue
                    u = msg["usage"]
                    toks = [count(u, "input_tokens"), count(u, "output_tokens"),
                            count(u, "cache_read_input_tokens"), count(u, "cache_creation_input_tokens")]
                    key = (account, mid, rid)
                    if key not in claude:
                        if sum(toks) > 0:
                            claude[key] = [t, toks]
                    elif sum(toks) > sum(claude[key][1]):
                        claude[key][1] = toks
                else:
                    p = line.get("payload") if isinstance(line.get("payload"), dict) else {}
                    if line.get("type") != "event_msg" or p.get("type") != "token_count":
                        continue
                    info = p.get("info") if isinstance(p.get("info"), dict) else {}
                    usage = info.get("total_token_usage")
                    if isinstance(usage, dict):
                        out, cached, cw, tot = (count(usage, k) for k in
                                                ("output_tokens", "cached_input_tokens", "cache_write_input_tokens", "total_tokens"))
                        inp = tot - out if tot > 0 else count(usage, "input_tokens")
                        cur = [max(0, inp - cached - cw), out, cached, cw]
                        delta = cur if total is None else [max(0, a - b) for a, b in zip(cur, total)]
                        total = cur
                        if sum(delta) > 0:
                            records.append((t, "codex", account, delta))
                    limits = p.get("rate_limits")
                    if isinstance(limits, dict):
                        if isinstance(limits.get("plan_type"), str):
                            codex_plan = limits["plan_type"]
                        for wid in ("primary", "secondary"):
                            w = limits.get(wid)
                            if not isinstance(w, dict):
                                continue
                            r = w.get("resets_at")
                            if isinstance(r, (int, float)) and not isinstance(r, bool):
                                resets = dt.datetime.fromtimestamp(r, UTC)
                            elif isinstance(r, str):
                                resets = parse_date(r)
                            elif isinstance(w.get("resets_in_seconds"), (int, float)):
                                resets = t + dt.timedelta(seconds=w["resets_in_seconds"])
                            else:
                                resets = None
                            if wid not in codex_limits or codex_limits[wid]["observed"] <= t:
                                codex_limits[wid] = {"id": wid, "windowMinutes": count(w, "window_minutes"),
                                                     "usedPercent": float(w.get("used_percent", 0)),
                                                     "resets": resets, "observed": t}
    for (account, _, _), (t, toks) in claude.items():
        records.append((t, "claude", account, toks))
    records = [r for r in records if r[0] >= cutoff]

    week_start = now - dt.timedelta(seconds=604800)
    local_today = now.astimezone(zone).date()
    today_start = dt.datetime.combine(local_today, dt.time(0), zone).astimezone(UTC)
    out = {"today": {}, "week": {}, "accounts": {a: {"today": [0] * 4, "week": [0] * 4} for a in accounts}}

    def add(target, toks):
        for i in range(4):
            target[i] += toks[i]

    for t, kind, account, toks in records:
        if t < week_start:
            continue
        add(out["week"].setdefault(kind, [0] * 4), toks)
        add(out["accounts"][account]["week"], toks)
        if t >= today_start:
            add(out["today"].setdefault(kind, [0] * 4), toks)
            add(out["accounts"][account]["today"], toks)

    ms = lambda d: None if d is None else int(round(d.timestamp() * 1000))
    block, previous = None, None
    pairs = sorted((t, sum(toks)) for t, kind, _, toks in records
                   if kind == "claude" and (now - t).total_seconds() < 36000)
    for t, n in pairs:
        if block and t < block["end"] and previous and (t - previous).total_seconds() < 18000:
            block["tokens"] += n
        else:
            local = t.astimezone(zone)
            start = t - dt.timedelta(minutes=local.minute, seconds=local.second, microseconds=local.microsecond)
            block = {"start": start, "end": start + dt.timedelta(hours=5), "tokens": n}
        previous = t
    out["block"] = None if not block or now >= block["end"] else \
        {"start": ms(block["start"]), "end": ms(block["end"]), "tokens": block["tokens"]}

    def current(limit):
        if limit["resets"] is not None and limit["resets"] <= now:
            return dict(limit, usedPercent=0.0, resets=None)
        return limit

    def limit_json(limit):
        return {"id": limit["id"], "windowMinutes": limit["windowMinutes"], "usedPercent": limit["usedPercent"],
                "resetsAt": ms(limit["resets"]), "observedAt": ms(limit["observed"])}

    out["claudeLimits"], out["emails"] = {}, {}
    for account, (kind, _, config) in accounts.items():
        if kind != "claude":
            continue
        with open(config) as f:
            cfg = json.load(f)
        email = cfg.get("oauthAccount", {}).get("emailAddress")
        if email:
            out["emails"][account] = email
        cached = cfg.get("cachedUsageUtilization", {})
        fetched = cached.get("fetchedAtMs")
        observed = dt.datetime.fromtimestamp(fetched / 1000, UTC) if isinstance(fetched, (int, float)) else read_now
        limits = []
        for wid, minutes in (("five_hour", 300), ("seven_day", 10080)):
            w = cached.get("utilization", {}).get(wid)
            if isinstance(w, dict) and isinstance(w.get("utilization"), (int, float)):
                limits.append(current({"id": wid, "windowMinutes": minutes, "usedPercent": float(w["utilization"]),
                                       "resets": parse_date(w.get("resets_at")), "observed": observed}))
        out["claudeLimits"][account] = [limit_json(l) for l in limits]
    out["codexLimits"] = [limit_json(current(l)) for l in sorted(codex_limits.values(), key=lambda l: l["windowMinutes"])]
    out["codexPlan"] = codex_plan

    if len(sys.argv) > 6:
        out["turns"] = [claude_turn(sys.argv[5]), codex_turn(sys.argv[6])]
    print(json.dumps(out, indent=1, sort_keys=True))


def claude_turn(path):
    """The last turn of a Claude Code log: from the last typed prompt to the last reply."""
    entries = list(lines(path))
    start_index = max(i for i, l in enumerate(entries) if l.get("type") == "user" and isinstance(l["message"].get("content"), str))
    start = parse_date(entries[start_index]["timestamp"])
    seen, finish = {}, None
    for l in entries[start_index:]:
        if l.get("type") == "assistant":
            u = l["message"]["usage"]
            key = (l["message"]["id"], l["requestId"])
            seen[key] = max(seen.get(key, 0), sum(count(u, k) for k in ("input_tokens", "output_tokens",
                                                                            "cache_read_input_tokens", "cache_creation_input_tokens")))
        finish = parse_date(l["timestamp"])
    return {"startedAt": int(start.timestamp() * 1000), "finishedAt": int(finish.timestamp() * 1000),
            "duration": (finish - start).total_seconds(), "tokens": sum(seen.values())}


def codex_turn(path):
    """The last task of a Codex log: its start, the token increase during it, its reported length."""
    entries = list(lines(path))
    start_index = max(i for i, l in enumerate(entries) if l.get("payload", {}).get("type") == "task_started")
    before = [l for l in entries[:start_index] if l.get("payload", {}).get("type") == "token_count"]
    def total(l):
        u = l["payload"]["info"]["total_token_usage"]
        return u["total_tokens"]
    tokens = total([l for l in entries if l.get("payload", {}).get("type") == "token_count"][-1]) - total(before[-1])
    started = entries[start_index]["payload"]["started_at"]
    done = entries[-1]
    return {"startedAt": int(started * 1000), "finishedAt": int(parse_date(done["timestamp"]).timestamp() * 1000),
            "duration": done["payload"]["duration_ms"] / 1000, "tokens": tokens}


if __name__ == "__main__":
    main()
