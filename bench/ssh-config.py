#!/usr/bin/env python3
"""Prints a ~/.ssh/config of HOSTS host aliases as a developer's machine holds one (about 190 bytes
a host, so 20,000 hosts make about 3.8 MB), the same for every run:
    bench/ssh-config.py HOSTS
Global defaults and GitHub first, a jump host with two aliases, pattern blocks a share of the hosts
meet (a domain behind the jump host, a name prefix, an address range), then the hosts in groups
under a comment, each with its own mix: a host name or an address, a user or none (the one of a
pattern block, of `Host *` or the local user), a port now and then, a group's key, a jump host, a
forward; `Host *` with the defaults last. bench/ssh-first-start.sh and bench/SSHConfigImportBench
read this file."""
import random
import sys

hosts = int(sys.argv[1])
rng = random.Random(20000)
out = ["# ~/.ssh/config", "AddKeysToAgent yes", "ServerAliveInterval 30", ""]
out += ["Host github.com", "    User git", "    IdentityFile ~/.ssh/id_ed25519_github", "    IdentitiesOnly yes", ""]
out += ["Host bastion bastion.corp.example.com", "    HostName bastion.corp.example.com", "    User alice",
        "    IdentityFile ~/.ssh/id_ed25519_corp", "    ForwardAgent yes", ""]
out += ["Host *.staging.example.internal", "    User deploy", "    ProxyJump bastion", ""]
out += ["Host db-*", "    User postgres", "    IdentityFile ~/.ssh/id_ed25519_db", ""]
out += ["Host 10.20.*", "    ProxyJump bastion", ""]
teams = ["web", "api", "db", "cache", "queue", "search", "ml", "build", "log", "edge"]
regions = ["eu-west-1", "eu-central-1", "us-east-1", "us-west-2", "ap-south-1"]
users = ["deploy", "ubuntu", "ec2-user", "admin", "root", "alice"]
listed = 2  # bastion's two aliases
group = 0
while listed < hosts:
    team, region = teams[group % len(teams)], regions[group % len(regions)]
    out += [f"# --- {team} servers, {region} (group {group}) ---", ""]
    for _ in range(40):
        if listed >= hosts:
            break
        n = listed
        stage = rng.choice(["prod", "prod", "staging", "dev"])
        alias = f"{team}-{stage}-{n}"
        domain = "staging.example.internal" if stage == "staging" else f"{region}.example.internal"
        lines = [f"# {alias}: owner {team}-oncall, ticket OPS-{1000 + n * 7 % 9000}",
                 f"Host {alias}" + (f" {alias}.{domain}" if rng.random() < 0.05 and listed + 1 < hosts else "")]
        listed += len(lines[1].split()) - 1
        if rng.random() < 0.3:
            lines.append(f"    HostName 10.{20 + n % 3}.{n // 250 % 250}.{n % 250 + 1}")
        else:
            lines.append(f"    HostName {alias}.{domain}")
        if rng.random() < 0.6:
            lines.append(f"    User {rng.choice(users)}")
        if rng.random() < 0.15:
            lines.append(f"    Port {rng.choice([2222, 2200, 22022, 8022])}")
        lines.append(f"    IdentityFile ~/.ssh/id_ed25519_{team}")
        if rng.random() < 0.3:
            lines.append("    StrictHostKeyChecking accept-new")
        if stage == "prod" and rng.random() < 0.3:
            lines.append("    ProxyJump bastion")
        if rng.random() < 0.1:
            lines.append(f"    LocalForward {8000 + n % 1000} localhost:{8080 + n % 10}")
        if rng.random() < 0.2:
            lines.append("    ServerAliveCountMax 5")
        out += lines + [""]
    group += 1
out += ["Host *", "    User shared", "    ServerAliveInterval 60", "    IdentitiesOnly yes", "    HashKnownHosts yes"]
sys.stdout.write("\n".join(out) + "\n")
