// Reference form of the stored passwords: XOR with the key by position, then standard Base64.
// Used to seed stored lists and to state what a stored password must look like.
export function scramble(clear, key) {
  const bytes = [];
  for (let i = 0; i < clear.length; i++) {
    const unit = clear.charCodeAt(i) ^ key.charCodeAt(i % key.length);
    if (unit > 0xff) throw new Error(`cannot scramble U+${clear.charCodeAt(i).toString(16)}`);
    bytes.push(unit);
  }
  return Buffer.from(bytes).toString('base64');
}

export function unscramble(base64, key) {
  const bytes = Buffer.from(base64, 'base64');
  let clear = '';
  for (let i = 0; i < bytes.length; i++) clear += String.fromCharCode(bytes[i] ^ key.charCodeAt(i % key.length));
  return clear;
}
