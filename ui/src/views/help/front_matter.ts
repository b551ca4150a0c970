// The front-matter block at the top of a guide: "key: value" lines between two "---" lines.
export type FrontValue = string | number | boolean | FrontValue[];

export type FrontMatter = { fields: Record<string, FrontValue>; body: string } | null;

function unquote(value: string): string | null {
  if (value.length >= 2 && value.startsWith('"') && value.endsWith('"')) {
    return value.slice(1, -1).replace(/\\(["\\])/g, '$1');
  }
  if (value.length >= 2 && value.startsWith("'") && value.endsWith("'")) {
    return value.slice(1, -1).replace(/''/g, "'");
  }
  return null;
}

// Splits a bracketed list at commas that are not inside quotes.
function splitList(inner: string): string[] {
  const items: string[] = [];
  let current = '';
  let quote: string | null = null;
  for (const char of inner) {
    if (quote) {
      if (char === quote) quote = null;
      current += char;
    } else if (char === '"' || char === "'") {
      quote = char;
      current += char;
    } else if (char === ',') {
      items.push(current);
      current = '';
    } else current += char;
  }
  items.push(current);
  return items.map((item) => item.trim()).filter((item) => item !== '');
}

export function frontValue(raw: string): FrontValue {
  const value = raw.trim();
  if (value.startsWith('[') && value.endsWith(']')) return splitList(value.slice(1, -1)).map(frontValue);
  if (/^-?\d+(\.\d+)?$/.test(value)) return Number(value);
  if (value === 'true') return true;
  if (value === 'false') return false;
  return unquote(value) ?? value;
}

// Null when the block is missing, unclosed or has a line that is not "key: value" or a list item.
export function parseFrontMatter(source: string): FrontMatter {
  const lines = source
    .replace(/^\uFEFF/, '')
    .replace(/\r/g, '')
    .split('\n');
  if (lines[0]?.trim() !== '---') return null;
  const end = lines.findIndex((line, index) => index > 0 && line.trim() === '---');
  if (end < 0) return null;
  const fields: Record<string, FrontValue> = {};
  let openList: FrontValue[] | null = null;
  for (const line of lines.slice(1, end)) {
    const trimmed = line.trim();
    if (trimmed === '' || trimmed.startsWith('#')) continue;
    const item = /^-\s*(.*)$/.exec(trimmed);
    if (item && (openList || line !== trimmed)) {
      if (!openList) return null;
      openList.push(frontValue(item[1]));
      continue;
    }
    const pair = /^([A-Za-z_][\w-]*)\s*:(.*)$/.exec(trimmed);
    if (!pair) return null;
    const value = pair[2].trim();
    if (value === '') {
      openList = [];
      fields[pair[1]] = openList;
    } else {
      openList = null;
      fields[pair[1]] = frontValue(value);
    }
  }
  return { fields, body: lines.slice(end + 1).join('\n') };
}
