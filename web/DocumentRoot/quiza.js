/*
 * The test page script (the page is made by quiza2html.xsl).
 *
 * Shows the questions one at a time, keeps the time limits of the test and of each question
 * (in seconds), builds the "TestResult" document with the DOM and posts it with the form
 * "qz-form" to /Person_TestResult.
 *
 * An "Exam" page posts every question in test order with its chosen answers; a skipped
 * question (or one whose time ran out with no valid choice) posts one empty AnswerId.
 * A "Calc" page posts one value per scale and no questions: for every question each answer
 * adds its AnswerOn changes when chosen and its AnswerOff changes when not, exactly as the
 * server scores an Exam run.
 *
 * The file stays plain ASCII: every text the user sees comes from the page.
 */
(function () {
  'use strict';

  var TICK_MS = 200;
  var NOTICE_MS = 5000;
  // A run the server could not take is sent again after the seconds it names; a server that did
  // not answer at all, after this long, and a little longer each time. Each wait is cut by up to
  // a half at random, so that the pages the same lock held do not all come back in one instant.
  var RESEND_MS = 1000;
  var RESEND_MAX_MS = 30000;

  function byId(id) {
    return document.getElementById(id);
  }

  function intAttr(el, name) {
    var n = parseInt(el.getAttribute(name), 10);
    return isNaN(n) ? 0 : n;
  }

  function seconds(ms) {
    return Math.max(0, Math.round(ms / 1000));
  }

  function clockText(ms) {
    var s = Math.max(0, Math.ceil(ms / 1000));
    var m = Math.floor(s / 60);
    s = s % 60;
    return m + ':' + (s < 10 ? '0' : '') + s;
  }

  function QuizaPage(root) {
    this.root = root;
    this.model = root.getAttribute('data-model') === 'Exam' ? 'Exam' : 'Calc';
    this.testId = root.getAttribute('data-test-id') || '';
    this.testContentVer = root.getAttribute('data-test-content-ver') || '';
    this.testLimitMs = intAttr(root, 'data-time-limit') * 1000;
    this.steps = Array.prototype.slice.call(root.querySelectorAll('section.qz-step'));
    this.results = [];
    this.current = -1;
    this.startedAt = 0;
    this.stepStartedAt = 0;
    this.timer = null;
    this.noticeTimer = null;
    this.stepLimitMs = 0;
    this.finished = false;
  }

  QuizaPage.prototype.init = function () {
    var self = this;
    var start = byId('qz-start');
    if (start) {
      start.addEventListener('click', function () {
        self.start();
      });
    }
    this.steps.forEach(function (step) {
      var inputs = self.inputs(step);
      inputs.forEach(function (input) {
        input.addEventListener('change', function () {
          self.onChoice(step);
        });
      });
      var next = step.querySelector('.qz-next');
      if (next) {
        next.addEventListener('click', function () {
          self.leave(step, 'answer');
        });
      }
      var skip = step.querySelector('.qz-skip');
      if (skip) {
        skip.addEventListener('click', function () {
          self.leave(step, 'skip');
        });
      }
    });
  };

  QuizaPage.prototype.now = function () {
    return Date.now();
  };

  QuizaPage.prototype.inputs = function (step) {
    return Array.prototype.slice.call(step.querySelectorAll('input'));
  };

  QuizaPage.prototype.limit = function (step) {
    return intAttr(step, 'data-select-limit');
  };

  QuizaPage.prototype.chosen = function (step) {
    return this.inputs(step)
      .filter(function (i) {
        return i.checked;
      })
      .map(function (i) {
        return i.value;
      });
  };

  QuizaPage.prototype.isValid = function (step, ids) {
    var limit = this.limit(step);
    if (ids.length < 1) {
      return false;
    }
    return limit === 0 || ids.length <= limit;
  };

  // Marks the chosen answers, and on a question with a limit of several answers locks the
  // others once the limit is reached.
  QuizaPage.prototype.onChoice = function (step) {
    var inputs = this.inputs(step);
    var limit = this.limit(step);
    var count = this.chosen(step).length;
    inputs.forEach(function (input) {
      var label = input.parentNode;
      if (limit > 1) {
        input.disabled = !input.checked && count >= limit;
      }
      if (label && label.classList) {
        label.classList.toggle('qz-checked', input.checked);
        label.classList.toggle('qz-off', input.disabled);
      }
    });
    var next = step.querySelector('.qz-next');
    if (next) {
      next.disabled = !this.isValid(step, this.chosen(step));
    }
  };

  QuizaPage.prototype.start = function () {
    if (this.startedAt) {
      return;
    }
    var self = this;
    this.startedAt = this.now();
    var intro = byId('qz-intro');
    if (intro) {
      intro.hidden = true;
    }
    if (this.testLimitMs > 0) {
      byId('qz-timer-test').hidden = false;
    }
    this.timer = setInterval(function () {
      self.tick();
    }, TICK_MS);
    this.show(0);
  };

  QuizaPage.prototype.show = function (index) {
    this.current = index;
    this.steps.forEach(function (step, i) {
      step.hidden = i !== index;
    });
    if (index >= this.steps.length) {
      this.finish(false);
      return;
    }
    var step = this.steps[index];
    this.stepStartedAt = this.now();
    this.stepLimitMs = intAttr(step, 'data-time-limit') * 1000;
    byId('qz-timer-step').hidden = !(this.stepLimitMs > 0);
    this.onChoice(step);
    this.tick();
    // Back to the top, so that the timer and a time-out notice above the question are seen.
    if (window.scrollTo) {
      window.scrollTo(0, 0);
    }
    var first = this.inputs(step)[0] || step.querySelector('button');
    if (first && first.focus) {
      first.focus({ preventScroll: true });
    }
  };

  // A short note above the questions, such as a time-out; it goes away by itself.
  QuizaPage.prototype.notice = function (text, keep) {
    var el = byId('qz-notice');
    if (!el) {
      return;
    }
    el.textContent = text;
    el.hidden = text === '';
    if (this.noticeTimer) {
      clearTimeout(this.noticeTimer);
      this.noticeTimer = null;
    }
    if (text !== '' && !keep) {
      this.noticeTimer = setTimeout(function () {
        el.hidden = true;
      }, NOTICE_MS);
    }
  };

  QuizaPage.prototype.message = function (id) {
    var el = byId(id);
    return el ? el.textContent : '';
  };

  // Records the shown question and moves on. "timeout" keeps a valid choice made in time and
  // counts the question as skipped otherwise.
  QuizaPage.prototype.leave = function (step, how) {
    if (this.finished || this.steps[this.current] !== step) {
      return;
    }
    var ids = how === 'skip' ? [] : this.chosen(step);
    if (how === 'answer' && !this.isValid(step, ids)) {
      return;
    }
    var valid = this.isValid(step, ids);
    this.results[this.current] = {
      stepId: step.getAttribute('data-step-id') || '',
      answerIds: valid ? ids : [''],
      duration: seconds(this.now() - this.stepStartedAt)
    };
    this.inputs(step).forEach(function (input) {
      input.disabled = true;
    });
    if (how === 'timeout') {
      this.notice(this.message(valid ? 'qz-msg-step-timeout-kept' : 'qz-msg-step-timeout'));
    }
    this.show(this.current + 1);
  };

  QuizaPage.prototype.tick = function () {
    if (this.finished || !this.startedAt) {
      return;
    }
    var now = this.now();
    var timerShown = false;
    if (this.testLimitMs > 0) {
      var testLeft = this.startedAt + this.testLimitMs - now;
      byId('qz-timer-test').querySelector('b').textContent = clockText(testLeft);
      timerShown = true;
      if (testLeft <= 0) {
        this.timeUp();
        return;
      }
    }
    var step = this.steps[this.current];
    if (step && this.stepLimitMs > 0) {
      var stepLeft = this.stepStartedAt + this.stepLimitMs - now;
      byId('qz-timer-step').querySelector('b').textContent = clockText(stepLeft);
      timerShown = true;
      if (stepLeft <= 0) {
        this.leave(step, 'timeout');
        return;
      }
    }
    byId('qz-timer').hidden = !timerShown;
  };

  // The whole test's time is over: the shown question is taken as on its own time-out, every
  // later one is skipped, and the answers are sent.
  QuizaPage.prototype.timeUp = function () {
    var step = this.steps[this.current];
    if (step) {
      var ids = this.chosen(step);
      var valid = this.isValid(step, ids);
      this.results[this.current] = {
        stepId: step.getAttribute('data-step-id') || '',
        answerIds: valid ? ids : [''],
        duration: seconds(this.now() - this.stepStartedAt)
      };
    }
    for (var i = this.current + 1; i < this.steps.length; i++) {
      this.results[i] = {
        stepId: this.steps[i].getAttribute('data-step-id') || '',
        answerIds: [''],
        duration: 0
      };
    }
    this.finish(true);
  };

  // Scale values of a Calc run, one per scale of the test in the test's order.
  QuizaPage.prototype.ratings = function () {
    var values = {};
    var order = [];
    var list = byId('qz-ratings');
    if (list) {
      Array.prototype.forEach.call(list.querySelectorAll('[data-rating-id]'), function (el) {
        var id = el.getAttribute('data-rating-id');
        if (!Object.prototype.hasOwnProperty.call(values, id)) {
          values[id] = 0;
          order.push(id);
        }
      });
    }
    var self = this;
    this.steps.forEach(function (step, i) {
      var result = self.results[i];
      var chosen = result ? result.answerIds : [''];
      Array.prototype.forEach.call(step.querySelectorAll('.qz-rule'), function (rule) {
        var on = chosen.indexOf(rule.getAttribute('data-answer-id') || '') >= 0 ? '1' : '0';
        Array.prototype.forEach.call(rule.children, function (calc) {
          if (calc.getAttribute('data-on') !== on) {
            return;
          }
          var id = calc.getAttribute('data-rating-id') || '';
          var v = parseInt(calc.getAttribute('data-value'), 10);
          if (!isNaN(v) && Object.prototype.hasOwnProperty.call(values, id)) {
            values[id] = (values[id] + v) | 0;
          }
        });
      });
    });
    return order.map(function (id) {
      return { ratingId: id, value: values[id] };
    });
  };

  QuizaPage.prototype.buildResult = function (durationSec) {
    var doc = document.implementation.createDocument(null, 'TestResult', null);
    var root = doc.documentElement;
    root.setAttribute('TestId', this.testId);
    root.setAttribute('TestContentVer', this.testContentVer);
    root.setAttribute('Duration', String(durationSec));
    if (this.model === 'Exam') {
      var steps = doc.createElement('StepsResults');
      for (var i = 0; i < this.steps.length; i++) {
        var r = this.results[i] || {
          stepId: this.steps[i].getAttribute('data-step-id') || '',
          answerIds: [''],
          duration: 0
        };
        var stepEl = doc.createElement('StepResult');
        stepEl.setAttribute('StepId', r.stepId);
        stepEl.setAttribute('Duration', String(r.duration));
        r.answerIds.forEach(function (id) {
          var a = doc.createElement('StepResultAnswer');
          a.setAttribute('AnswerId', id);
          stepEl.appendChild(a);
        });
        steps.appendChild(stepEl);
      }
      root.appendChild(steps);
    } else {
      var ratings = doc.createElement('RatingsResults');
      this.ratings().forEach(function (r) {
        var el = doc.createElement('RatingResult');
        el.setAttribute('RatingId', r.ratingId);
        el.setAttribute('Value', String(r.value));
        ratings.appendChild(el);
      });
      root.appendChild(ratings);
    }
    return new XMLSerializer().serializeToString(doc);
  };

  QuizaPage.prototype.finish = function (timedOut) {
    if (this.finished) {
      return;
    }
    this.finished = true;
    if (this.timer) {
      clearInterval(this.timer);
      this.timer = null;
    }
    var duration = seconds(this.now() - this.startedAt);
    this.steps.forEach(function (step) {
      step.hidden = true;
    });
    byId('qz-timer').hidden = true;
    this.notice(timedOut ? this.message('qz-msg-test-timeout') : '', true);
    var sending = byId('qz-sending');
    if (sending) {
      sending.hidden = false;
    }
    var form = byId('qz-form');
    form.elements.namedItem('TestResult').value = this.buildResult(duration);
    this.send();
  };

  // Posts the run. A server that cannot store it now (the database is held by other work)
  // answers 503 with the seconds to wait: the page keeps the answers, says that they are being
  // sent, and sends them again until the server takes them (the same run sent again is stored
  // once). The reply that comes then replaces the page. A page shown by the back office, or a
  // browser without fetch, submits the form itself.
  QuizaPage.prototype.send = function () {
    var form = byId('qz-form');
    var posting = /^https?:$/.test(window.location.protocol) && typeof window.fetch === 'function';
    if (!posting) {
      if (typeof form.requestSubmit === 'function') {
        form.requestSubmit();
      } else {
        form.submit();
      }
      return;
    }
    var self = this;
    var body = encodeForm(form);
    var post = function () {
      window
        .fetch(form.action, {
          method: 'POST',
          headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
          body: body,
          credentials: 'same-origin',
          cache: 'no-store'
        })
        .then(
          function (reply) {
            if (reply.status === 503 || reply.status === 204) {
              self.sendLater(post, retryAfterMs(reply));
              return null;
            }
            return reply.arrayBuffer().then(function (bytes) {
              showReply(bytes, reply.headers.get('Content-Type'));
            });
          },
          function () {
            self.sendLater(post, 0);
          }
        )
        .catch(function () {
          self.sendLater(post, 0);
        });
    };
    post();
  };

  // Tells that the answers are kept and being sent, and sends them again after the wait.
  QuizaPage.prototype.sendLater = function (post, waitMs) {
    var told = byId('qz-msg-send-again');
    if (told) {
      told.hidden = false;
    }
    // Until the run is stored the answers live only in this page: leaving or reloading it
    // would lose them, so the browser asks first.
    if (!keepingAnswers) {
      keepingAnswers = true;
      window.addEventListener('beforeunload', askBeforeLeaving);
    }
    this.resends = (this.resends || 0) + 1;
    var ms = waitMs > 0 ? waitMs : Math.min(RESEND_MS * this.resends, RESEND_MAX_MS);
    setTimeout(post, Math.round(ms * (0.5 + 0.5 * Math.random())));
  };

  var keepingAnswers = false;
  function askBeforeLeaving(event) {
    event.preventDefault();
    event.returnValue = '';
    return '';
  }

  function retryAfterMs(reply) {
    var seconds = parseInt(reply.headers.get('Retry-After') || '', 10);
    return isNaN(seconds) || seconds < 1 ? RESEND_MS : Math.min(seconds * 1000, RESEND_MAX_MS);
  }

  // The server's reply becomes the page, in the encoding it names (its pages are windows-1251).
  function showReply(bytes, contentType) {
    var named = /charset=([^;\s]+)/i.exec(contentType || '');
    var text;
    try {
      text = new TextDecoder(named ? named[1] : 'windows-1251').decode(bytes);
    } catch (e) {
      text = new TextDecoder('windows-1251').decode(bytes);
    }
    if (keepingAnswers) {
      keepingAnswers = false;
      window.removeEventListener('beforeunload', askBeforeLeaving);
    }
    document.open();
    document.write(text);
    document.close();
    // The result of a stored run names where its act is seen again: the page takes that address
    // in place of the test's, so a reload (or a return to it) shows the act and starts no new run.
    var act = document.getElementById('qz-act');
    var review = act ? act.getAttribute('data-review') : null;
    if (review && window.history && typeof window.history.replaceState === 'function') {
      try {
        window.history.replaceState(null, '', review);
      } catch (e) {
        // An address the browser refuses leaves the page where it is.
      }
    }
  }

  // The bytes of windows-1251 for the characters 0x80-0xFF, as the browser decodes them.
  var cp1251 = null;
  function cp1251Byte(ch) {
    if (cp1251 === null) {
      cp1251 = {};
      var all = new Uint8Array(128);
      for (var b = 0; b < 128; b++) {
        all[b] = 128 + b;
      }
      var text = new TextDecoder('windows-1251').decode(all);
      for (var i = 0; i < text.length; i++) {
        cp1251[text.charAt(i)] = 128 + i;
      }
    }
    return Object.prototype.hasOwnProperty.call(cp1251, ch) ? cp1251[ch] : -1;
  }

  function hex(b) {
    return '%' + (b < 16 ? '0' : '') + b.toString(16).toUpperCase();
  }

  // A value encoded as the browser encodes a form of a windows-1251 page: a character the page's
  // encoding lacks goes as a character reference.
  function encodeValue(value) {
    var out = '';
    for (var i = 0; i < value.length; i++) {
      var ch = value.charAt(i);
      var code = value.charCodeAt(i);
      if (/[A-Za-z0-9*\-._]/.test(ch)) {
        out += ch;
      } else if (ch === ' ') {
        out += '+';
      } else if (code < 128) {
        out += hex(code);
      } else if (cp1251Byte(ch) >= 0) {
        out += hex(cp1251Byte(ch));
      } else {
        var point = value.codePointAt(i);
        if (point > 0xffff) {
          i++;
        } else if (point >= 0xd800 && point <= 0xdfff) {
          point = 0xfffd; // half a pair goes as the replacement character, as the browser sends it
        }
        out += encodeValue('&#' + point + ';');
      }
    }
    return out;
  }

  // Every line break of a name or a value goes as CR LF, as the browser sends it.
  function lines(text) {
    return text.replace(/\r\n|\r|\n/g, '\r\n');
  }

  function encodeForm(form) {
    var pairs = [];
    Array.prototype.forEach.call(form.elements, function (el) {
      if (el.name && !el.disabled) {
        pairs.push(encodeValue(lines(el.name)) + '=' + encodeValue(lines(el.value)));
      }
    });
    return pairs.join('&');
  }

  function init() {
    var root = byId('qz-test');
    if (!root || root.quizaPage) {
      return;
    }
    root.quizaPage = new QuizaPage(root);
    root.quizaPage.init();
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', init);
  } else {
    init();
  }
})();
