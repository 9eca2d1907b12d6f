#!/usr/bin/env bash
# Installs the official MCP TypeScript SDK into the folder given (for the
# client test of the MCP endpoint). Does nothing when it is there already.
set -euo pipefail
dir="$1"
version="1.32.2"
mkdir -p "$dir"
cd "$dir"
if [ -f node_modules/@modelcontextprotocol/sdk/package.json ] &&
   grep -q "\"version\": \"$version\"" node_modules/@modelcontextprotocol/sdk/package.json; then
  exit 0
fi
[ -f package.json ] || echo '{"name":"kalvorine-mcp-sdk-test","private":true,"type":"module"}' > package.json
npm install --no-audit --no-fund --loglevel=error "@modelcontextprotocol/sdk@$version"
