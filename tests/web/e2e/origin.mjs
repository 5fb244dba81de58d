// A small loopback HTTP origin that stands in for the web server's application pages: it
// serves generated pages and the files of DocumentRoot, and keeps the body of every POST to
// /Person_TestResult.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

const MIME = {
  '.js': 'application/x-javascript',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.gif': 'image/gif',
  '.css': 'text/css',
  '.html': 'text/html',
};

// Windows-1251 encoding of a text, as the web server sends its pages; characters the code page
// lacks become "?".
const cp1251 = (() => {
  const decoder = new TextDecoder('windows-1251');
  const table = new Map();
  for (let b = 0; b < 256; b++) table.set(decoder.decode(Uint8Array.of(b)), b);
  return (text) => {
    const out = [];
    for (const ch of text) out.push(table.has(ch) ? table.get(ch) : 0x3f);
    return Buffer.from(out);
  };
})();

export function encodeWindows1251(text) {
  return cp1251(text);
}

// Decodes an application/x-www-form-urlencoded body whose bytes are windows-1251.
export function parseFormBody(body) {
  const decoder = new TextDecoder('windows-1251');
  const fields = [];
  for (const part of body.toString('latin1').split('&')) {
    if (part === '') continue;
    const eq = part.indexOf('=');
    const raw = [eq < 0 ? part : part.slice(0, eq), eq < 0 ? '' : part.slice(eq + 1)];
    const [name, value] = raw.map((s) => {
      const bytes = [];
      const t = s.replace(/\+/g, ' ');
      for (let i = 0; i < t.length; i++) {
        if (t[i] === '%' && /^[0-9A-Fa-f]{2}$/.test(t.slice(i + 1, i + 3))) {
          bytes.push(parseInt(t.slice(i + 1, i + 3), 16));
          i += 2;
        } else {
          bytes.push(t.charCodeAt(i) & 0xff);
        }
      }
      return decoder.decode(Uint8Array.from(bytes));
    });
    fields.push([name, value]);
  }
  return fields;
}

// resultPage(post) gives the page that answers a posted run (windows-1251 bytes), or null for
// a plain acknowledgement.
export async function startOrigin(documentRoot, resultPage = () => null) {
  const pages = new Map(); // path -> Buffer (windows-1251 HTML)
  const posts = [];
  const waiters = [];

  const requests = [];
  const state = { policy: '' };
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    requests.push(url.pathname);
    // As the server: every reply under its content policy (when the scenario sets one).
    if (state.policy) res.setHeader('Content-Security-Policy', state.policy);
    if (req.method === 'POST' && url.pathname === '/Person_TestResult') {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        const post = {
          path: req.url,
          contentType: req.headers['content-type'] || '',
          body: Buffer.concat(chunks),
        };
        posts.push(post);
        waiters.splice(0).forEach((w) => w(post));
        let page = null;
        try {
          page = resultPage(post);
        } catch (e) {
          post.error = String(e);
        }
        if (page) {
          res.writeHead(200, { 'Content-Type': 'text/html' });
          res.end(page);
        } else {
          res.writeHead(200, { 'Content-Type': 'text/html; charset=utf-8' });
          res.end('<!DOCTYPE html><html><body><p id="qz-posted">Posted</p></body></html>');
        }
      });
      return;
    }
    if (req.method !== 'GET') {
      res.writeHead(405).end();
      return;
    }
    if (pages.has(url.pathname)) {
      // As the server: "text/html" only, the page's META names windows-1251.
      res.writeHead(200, { 'Content-Type': 'text/html' });
      res.end(pages.get(url.pathname));
      return;
    }
    const rel = decodeURIComponent(url.pathname).replace(/^\/+/, '');
    const file = path.resolve(documentRoot, rel);
    if (!file.startsWith(path.resolve(documentRoot) + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
      return;
    }
    res.writeHead(200, { 'Content-Type': MIME[path.extname(file).toLowerCase()] || 'application/octet-stream' });
    res.end(fs.readFileSync(file));
  });

  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    base: `http://127.0.0.1:${port}`,
    setPage(p, html) {
      pages.set(p, html);
    },
    // The Content-Security-Policy of the replies that follow; empty: none.
    setPolicy(policy) {
      state.policy = policy;
    },
    posts,
    requests,
    nextPost(timeoutMs = 60000) {
      return new Promise((resolve, reject) => {
        const t = setTimeout(() => reject(new Error('no POST to /Person_TestResult')), timeoutMs);
        waiters.push((p) => {
          clearTimeout(t);
          resolve(p);
        });
      });
    },
    close() {
      return new Promise((resolve) => server.close(resolve));
    },
  };
}
